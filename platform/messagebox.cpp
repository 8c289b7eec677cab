#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>

namespace orvanta {
namespace {

// A message box at least as wide as its caption needs, as a Windows message box is: Qt sizes
// it by its text, so a box with a short text cut its caption off.
class CaptionWideMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        const int needed = messageBoxWidthForCaption(windowTitle(), style());
        if (width() >= needed)
            return;
        const QPoint centre = geometry().center();
        setFixedWidth(needed);
        move(centre.x() - needed / 2, y());
    }
};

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
    CaptionWideMessageBox box(boxIcon(icon), caption, text, standard, owner);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

int messageBoxWidthForCaption(const QString &caption, const QStyle *style)
{
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    // The window icon and the close box stand beside the caption, each about as wide as the
    // title bar is high, with a margin at either end.
    const int titleBar = style->pixelMetric(QStyle::PM_TitleBarHeight);
    return titleFont.horizontalAdvance(caption) + 3 * titleBar
            + 2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin);
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

} // namespace orvanta
