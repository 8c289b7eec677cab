#pragma once

#include <QFont>
#include <QRect>

namespace orvanta {

// Converts dialog units to pixels the way dialog templates define them: a horizontal unit is a
// quarter of the font's average Latin letter width, a vertical unit an eighth of its height.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont &font);

    // The font a template names; a family the system lacks becomes the default UI font.
    static QFont dialogFont(const QString &family, int pointSize);

    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;

private:
    int m_baseWidth;
    int m_baseHeight;
};

} // namespace orvanta
