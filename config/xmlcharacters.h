#pragma once

// Which characters an XML 1.0 document may contain, asked before a value is written so that no
// save makes a file that an XML reader refuses.
//
// - XML 1.0 allows no NUL and no C0 control character other than TAB, LF and CR, not even
//   written as a character reference.
// - Every byte of code page 1251 above 0x7F is a character XML allows, so the check on code page
//   1251 bytes and the check on UTF-16 text refuse exactly the same values.

#include <QByteArrayView>
#include <QStringView>

namespace orvanta {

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
