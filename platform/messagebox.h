#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace orvanta {

enum class MessageIcon { None, Question, Exclamation };
enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

struct MessageRequest
{
    QWidget *owner = nullptr;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    QString informativeText; // shown below the text; empty for none
};

// Shows a modal message box owned by `owner` and returns the button pressed.
MessageAnswer showMessage(QWidget *owner, const QString &text, const QString &caption,
                          MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                          const QString &informativeText = QString());

// Lets tests see and answer every message instead of a window; an empty handler restores the
// windows.
using MessageHandler = std::function<MessageAnswer(const MessageRequest &)>;
void setMessageHandler(MessageHandler handler);

} // namespace orvanta
