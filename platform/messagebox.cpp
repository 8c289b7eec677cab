#include "messagebox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>

namespace orvanta {
namespace {

// The least width of a message box whose caption shows whole.
int messageBoxWidthForCaption(const QString &caption, const QStyle *style)
{
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    // The window icon and the close box stand beside the caption, each about as wide as the
    // title bar is high, with a margin at either end.
    const int titleBar = style->pixelMetric(QStyle::PM_TitleBarHeight);
    return titleFont.horizontalAdvance(caption) + 3 * titleBar
            + 2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin);
}

// A message box at least as wide as its caption needs, as a Windows message box is: Qt sizes
// it by its text, so a box with a short text cut its caption off.
class CaptionWideMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Qt sizes the box from its layout's least width, so a spacer row carries the caption's.
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (grid && !m_widened) {
            m_widened = true;
            const QMargins margins = grid->contentsMargins();
            const int spacer = messageBoxWidthForCaption(windowTitle(), style()) - margins.left() - margins.right();
            grid->addItem(new QSpacerItem(spacer, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                          1, grid->columnCount());
        }
        // Qt sizes the box first and then centres it over its owner.
        QMessageBox::showEvent(event);
    }

private:
    bool m_widened = false;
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
                          MessageIcon icon, MessageButtons buttons, const QString &informativeText)
{
    const MessageRequest request{owner, text, caption, icon, buttons, informativeText};
    if (const MessageHandler &handler = messageHandler())
        return handler(request);

    const QMessageBox::StandardButtons standard = buttons == MessageButtons::OkCancel
            ? QMessageBox::Ok | QMessageBox::Cancel
            : QMessageBox::StandardButtons(QMessageBox::Ok);
    CaptionWideMessageBox box(boxIcon(icon), caption, text, standard, owner);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText);
    // Qt lets the informative text be taken for markup; a path may hold '<'.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

} // namespace orvanta
