#include "messagebox.h"

#include "windowfeedback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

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

QMessageBox::StandardButton standardButton(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return QMessageBox::Ok;
    case MessageAnswer::Cancel: return QMessageBox::Cancel;
    case MessageAnswer::Yes: return QMessageBox::Yes;
    case MessageAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

MessageAnswer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
    }
}

} // namespace

MessageAnswer showMessage(const MessageRequest &request)
{
    return WindowFeedback::of(request.owner)->present(request);
}

MessageAnswer showMessage(QWidget *owner, const QString &text, const QString &caption,
                          MessageIcon icon, MessageButtons buttons, const QString &informativeText)
{
    MessageRequest request{owner, text, caption, icon, buttons, informativeText};
    return showMessage(request);
}

MessageAnswer showMessageBox(const MessageRequest &request)
{
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (request.buttons) {
    case MessageButtons::Ok:
        break;
    case MessageButtons::OkCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case MessageButtons::YesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        break;
    case MessageButtons::YesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    }
    CaptionWideMessageBox box(boxIcon(request.icon), request.caption, request.text, standard, request.owner);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    // The answers of our own questions are the program's words, whatever language Qt speaks.
    if (QAbstractButton *yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("Да"));
    if (QAbstractButton *no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("Нет"));
    if (request.buttons == MessageButtons::YesNoCancel)
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setInformativeText(request.informativeText);
    // Qt lets the informative text be taken for markup, and would break a path at its slashes.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setWordWrap(false);
    }
    // Without a default of the caller's among its buttons the box takes Qt's (the accepting one).
    const QMessageBox::StandardButton preferred = standardButton(request.defaultAnswer);
    if (standard & preferred)
        box.setDefaultButton(preferred);
    box.setEscapeButton(escape);
    box.exec();
    return answerOf(box.standardButton(box.clickedButton()));
}

namespace {

// How long a wait goes on before its box comes.
constexpr int kWaitBeforeBoxMs = 300;

} // namespace

WaitingBox::WaitingBox(QWidget *owner, const QString &caption) : m_owner(owner), m_caption(caption)
{
    if (m_owner)
        m_owner->setCursor(Qt::WaitCursor);
}

WaitingBox::~WaitingBox()
{
    delete m_box;
    if (m_owner)
        m_owner->unsetCursor();
}

void WaitingBox::setText(const QString &text, const QString &informativeText)
{
    m_text = text;
    m_informativeText = informativeText;
    if (m_box) {
        m_box->setText(text);
        m_box->setInformativeText(informativeText);
    }
}

bool WaitingBox::wait(int ms)
{
    if (!m_box && !m_cancelled && m_waitedMs >= kWaitBeforeBoxMs) {
        m_box = new CaptionWideMessageBox(QMessageBox::Information, m_caption, m_text, QMessageBox::Cancel, m_owner);
        m_box->setObjectName(QStringLiteral("waitingBox"));
        m_box->setTextFormat(Qt::PlainText);
        m_box->button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
        m_box->setInformativeText(m_informativeText);
        if (auto *informative = m_box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative->setTextFormat(Qt::PlainText);
            informative->setWordWrap(false);
        }
        m_box->setEscapeButton(QMessageBox::Cancel);
        m_box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(m_box, &QDialog::finished, m_box, [this] { m_cancelled = true; });
        m_box->show();
    }
    QElapsedTimer waited;
    waited.start();
    // Until the box blocks the other windows, their clicks and keys wait: the owner is busy.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(m_box ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    m_waitedMs += waited.elapsed();
    return !m_cancelled;
}

} // namespace orvanta
