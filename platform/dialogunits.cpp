#include "dialogunits.h"

#include "dialogfont.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <cmath>

namespace orvanta {
namespace {

// Multiplies and divides with rounding to the nearest, halves away from zero.
int scaled(int value, int numerator, int denominator)
{
    return int(std::lround(double(value) * numerator / denominator));
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over the 52 letters, rounded to the nearest pixel.
    m_baseWidth = qMax(1, (letters / 26 + 1) / 2);
    m_baseHeight = qMax(1, metrics.height());
}

QFont DialogUnits::dialogFont(const QString &family, int pointSize)
{
    const QString face = dialogFontFamily(family);
    QFont font = face.isEmpty() ? QGuiApplication::font() : QFont(face);
    font.setPointSize(pointSize);
    return font;
}

int DialogUnits::toPixelsX(int units) const
{
    return scaled(units, m_baseWidth, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scaled(units, m_baseHeight, 8);
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const
{
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

} // namespace orvanta
