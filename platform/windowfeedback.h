#pragma once

// The one way a window talks to the user outside its own widgets: its message boxes and its beep.
//
// - A window may be given a WindowFeedback of its own with attach(); the windows it owns use it
//   too. Without one, the system's message boxes and beep are used.
// - Tests attach one that records each box and answers it instead of showing it.

#include <QObject>

class QWidget;

namespace orvanta {

struct MessageRequest;
enum class MessageAnswer;

// Override present() and beep() to record or answer instead.
class WindowFeedback : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual MessageAnswer present(const MessageRequest &request);
    virtual void beep();

    // `feedback` (not owned) serves `window` and the windows it owns; nullptr restores the owner's.
    static void attach(QWidget *window, WindowFeedback *feedback);
    // The one that serves `widget`: its window's, an owner's, or the system's.
    static WindowFeedback *of(const QWidget *widget);
};

} // namespace orvanta
