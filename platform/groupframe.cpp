#include "groupframe.h"

#include <QPainter>

namespace orvanta {

GroupFrame::GroupFrame(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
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
    const QRect text(indent, 0, metrics.horizontalAdvance(m_title) + 4, metrics.height());
    painter.fillRect(text, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

} // namespace orvanta
