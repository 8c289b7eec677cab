/*
 * Looks for the first thing that keeps a value out of the file, in typed text or in stored bytes,
 * and returns a default ValueFault when nothing does; orLeftEmpty() instead swaps an empty value
 * for a mark.
 */
#include "fieldvalue.h"

#include "codepage.h"
#include "xmlcharacters.h"

#include <QString>

namespace orvanta {

ValueFault valueFault(QStringView value, qsizetype maxLength)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (!isXmlCharacter(value.at(i).unicode()))
            return {ValueFault::ControlCharacter, value.at(i).unicode(), i, 0, 0};
    }
    if (maxLength != kAnyLength && value.size() > maxLength)
        return {ValueFault::TooLong, 0, -1, value.size(), maxLength};
    if (fitsCp1251(value))
        return {};
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (!fitsCp1251(value.mid(i, 1))) {
            // A pair is reported as one character at its first half: D83D DE00 gives U+1F600.
            const char32_t c = value.at(i).isHighSurrogate() && i + 1 < value.size()
                    ? QChar::surrogateToUcs4(value.at(i), value.at(i + 1)) : char32_t(value.at(i).unicode());
            return {ValueFault::OutsideCodePage, c, i, 0, 0};
        }
    }
    return {};
}

ValueFault storedValueFault(QByteArrayView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Without uchar, a signed char would turn byte 0xC0 into 0xFFFFFFC0.
        const char32_t c = uchar(value.at(i));
        if (!isXmlCharacter(c))
            return {ValueFault::ControlCharacter, c, i, 0, 0};
    }
    return {};
}

QByteArray orLeftEmpty(QByteArray value)
{
    return value.isEmpty() ? kLeftEmpty.toByteArray() : value;
}

} // namespace orvanta
