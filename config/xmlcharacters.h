#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace orvanta {

// XML 1.0 holds no NUL and no C0 control but TAB, LF and CR, not even as a character reference:
// a value holding one would make a file that no reader takes. The bytes of code page 1251 above
// 0x7F are all characters XML holds, so bytes and text are refused alike.
constexpr bool isXmlCharacter(char32_t c)
{
    return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r';
}

inline bool isXmlCharacterSafe(QByteArrayView value)
{
    for (const char c : value) {
        if (!isXmlCharacter(char32_t(uchar(c))))
            return false;
    }
    return true;
}

inline bool isXmlCharacterSafe(QStringView value)
{
    for (const QChar c : value) {
        if (!isXmlCharacter(c.unicode()))
            return false;
    }
    return true;
}

} // namespace orvanta
