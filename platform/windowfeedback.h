#pragma once

#include <QObject>

class QWidget;

namespace orvanta {

struct MessageRequest;
enum class MessageAnswer;

// How a window speaks to the user: its message boxes and its beep. A window may be given one
// of its own; the windows it owns use it too, and without any the system's boxes and beep serve.
// Tests give a window one that records and answers instead of showing.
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
