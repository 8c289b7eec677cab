#include "messagebox.h"

#include "windowfeedback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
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

// The widest a message box may be, with its frame on the screen: Qt gives it no more.
int widestMessageBox(const QScreen *screen)
{
    const int screenWidth = screen->availableGeometry().width();
    return screenWidth <= 1024 ? screenWidth * 9 / 10 : qMin(screenWidth - 480, 1000);
}

// A line break is allowed after every separator, so that a path too long for the box wraps
// there instead of running out of it; the zero-width space shows nothing.
QString breakableAfterSeparators(QString text)
{
    for (qsizetype i = text.size(); i-- > 0;) {
        if (text.at(i) == u'/' || text.at(i) == u'\\')
            text.insert(i + 1, QChar(0x200B));
    }
    return text;
}

int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The informative text shown as it is, through QMessageBox's own interface: Qt takes it for
// markup only where it looks like some (a tag in its first line, "&lt;"), and such a text is
// handed over as markup that shows it literally.
QString shownLiterally(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// A message box as wide as its caption and its longest line need, as a Windows message box is,
// within the screen; a longer line wraps. Qt sizes it by its text, to half the screen's width at
// most, and would cut off a caption longer than a short text.
class CaptionWideMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    // The text under the message, shown as it is, never taken for markup.
    void setPlainInformativeText(const QString &text)
    {
        m_informative = text;
        setInformativeText(shownLiterally(text));
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // Qt sizes the box from its layout's least width, so a spacer row carries the width.
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (grid && !m_widened) {
            m_widened = true;
            const QMargins margins = grid->contentsMargins();
            const int most = widestMessageBox(screen()) - margins.left() - margins.right();
            // Laid out once as Qt has it, for what stands beside the text (the icon, spacing): the
            // texts stand in its last column.
            grid->activate();
            const int beside = width() - margins.left() - margins.right() - grid->cellRect(0, grid->columnCount() - 1).width();
            const int textWidth = qMax(widestLine(fontMetrics(), text()), widestLine(fontMetrics(), m_informative))
                    + beside;
            const int caption = messageBoxWidthForCaption(windowTitle(), style()) - margins.left() - margins.right();
            const int spacer = qMax(caption, qMin(textWidth, most));
            grid->addItem(new QSpacerItem(spacer, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                          1, grid->columnCount());
        }
        // Qt sizes the box first and then centres it over its owner.
        QMessageBox::showEvent(event);
    }

private:
    QString m_informative;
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
    CaptionWideMessageBox box(boxIcon(request.icon), request.caption, breakableAfterSeparators(request.text), standard,
                              request.owner);
    box.setObjectName(QStringLiteral("messageBox"));
    // The answers of our own questions are the program's words, whatever language Qt speaks.
    if (QAbstractButton *yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("Да"));
    if (QAbstractButton *no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("Нет"));
    if (request.buttons == MessageButtons::YesNoCancel)
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setPlainInformativeText(breakableAfterSeparators(request.informativeText));
    box.setTextFormat(Qt::PlainText); // after the informative text, which newer Qt gives it too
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
        static_cast<CaptionWideMessageBox *>(m_box)->setPlainInformativeText(informativeText);
    }
}

bool WaitingBox::wait(int ms)
{
    if (!m_box && !m_cancelled && m_waitedMs >= kWaitBeforeBoxMs) {
        auto *box = new CaptionWideMessageBox(QMessageBox::Information, m_caption, m_text, QMessageBox::Cancel, m_owner);
        m_box = box;
        m_box->setObjectName(QStringLiteral("waitingBox"));
        m_box->button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
        box->setPlainInformativeText(m_informativeText);
        m_box->setTextFormat(Qt::PlainText);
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
