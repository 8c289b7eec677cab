#pragma once

#include <QString>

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

} // namespace orvanta
