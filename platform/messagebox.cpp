#include "messagebox.h"

#include <QMessageBox>

namespace orvanta {
namespace {

MessageHandler &messageHandler()
{
    static MessageHandler handler;
    return handler;
}

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MessageAnswer showMessage(QWidget *owner, const QString &text, const QString &caption,
                          MessageIcon icon, MessageButtons buttons)
{
    const MessageRequest request{owner, text, caption, icon, buttons};
    if (const MessageHandler &handler = messageHandler())
        return handler(request);

    const QMessageBox::StandardButtons standard = buttons == MessageButtons::OkCancel
            ? QMessageBox::Ok | QMessageBox::Cancel
            : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(boxIcon(icon), caption, text, standard, owner);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

} // namespace orvanta
