#include "groupframe.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace orvanta {
namespace {

// Screen readers hear a group box as a group, under the name the dialog gives it.
QAccessibleInterface *groupFrameAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("orvanta::GroupFrame") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

GroupFrame::GroupFrame(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(groupFrameAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void GroupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // The frame's top line runs through the middle of the title.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    if (m_title.isEmpty())
        return;
    const int indent = metrics.averageCharWidth() + 2;
    // "&" marks the mnemonic, underlined as on Windows.
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QRect text(indent, 0, metrics.size(flags, m_title).width() + 4, metrics.height());
    painter.fillRect(text, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, flags, m_title);
}

} // namespace orvanta
