#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace orvanta {

enum class MessageIcon { None, Question, Exclamation };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest
{
    QWidget *owner = nullptr;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // Shown below the text, each line whole (a path is never broken); empty for none.
    QString informativeText;
    // What Enter answers; Escape answers Cancel where the box has it, else No.
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
};

// Asks through the feedback of the owner's window (WindowFeedback) and returns the answer.
MessageAnswer showMessage(const MessageRequest &request);
MessageAnswer showMessage(QWidget *owner, const QString &text, const QString &caption,
                          MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                          const QString &informativeText = QString());

// The modal box itself, owned by the request's owner.
MessageAnswer showMessageBox(const MessageRequest &request);

// A box with "Отмена" alone while the owner waits for something it cannot hurry, such as
// another program's save. It does not block: the caller keeps the events flowing with wait(),
// so every window still repaints, and the owner shows a wait cursor meanwhile. The box comes
// only once the wait has gone on for a moment, so a short wait flashes nothing.
class WaitingBox
{
public:
    WaitingBox(QWidget *owner, const QString &caption);
    ~WaitingBox();
    WaitingBox(const WaitingBox &) = delete;
    WaitingBox &operator=(const WaitingBox &) = delete;

    void setText(const QString &text, const QString &informativeText = QString());
    // Lets the events flow for `ms`; false once the user pressed "Отмена" (or Escape).
    bool wait(int ms);

private:
    QPointer<QWidget> m_owner;
    QString m_caption;
    QString m_text;
    QString m_informativeText;
    QMessageBox *m_box = nullptr;
    qint64 m_waitedMs = 0;
    bool m_cancelled = false;
};

} // namespace orvanta
