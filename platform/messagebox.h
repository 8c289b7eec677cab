#pragma once

// The editor's message boxes: a question or notice that waits for an answer (showMessage()),
// and a box that lets the user cancel a wait (WaitingBox).
//
// - Every box goes through the WindowFeedback of its owner's window, so that tests can record
//   and answer boxes instead of showing them.
// - The caller gives the texts in Russian, and names the file by its absolute path.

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

// Shows the box through the WindowFeedback of the owner's window and returns the answer.
MessageAnswer showMessage(const MessageRequest &request);
MessageAnswer showMessage(QWidget *owner, const QString &text, const QString &caption,
                          MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                          const QString &informativeText = QString());

// Shows the modal box itself, a child of the request's owner. It is what the default
// WindowFeedback uses; other code calls showMessage().
MessageAnswer showMessageBox(const MessageRequest &request);

// A box with only "Отмена", shown while the owner waits for something it cannot hurry, such as
// another program's save. It does not block: the caller keeps calling wait(), which processes
// events, so every window still repaints, and the owner shows a wait cursor meanwhile. The box
// appears only once the wait has lasted a moment, so that a short wait shows nothing.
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
