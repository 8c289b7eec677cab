#pragma once

// What a field's value may hold, and what an empty name or dictionary is stored as: the one rule
// that the field picker, orvanta-cli's arguments, import, apply and the save session all ask.
//
// - valueFault() tells why a text cannot be stored as a value, the first fault it finds in this
//   order: a character XML cannot hold (a control character other than TAB, LF and CR), more
//   characters than `maxLength`, a character code page 1251 cannot hold.
// - storedValueFault() asks the same of a value already in code page 1251, where only the first
//   kind of fault can occur: every byte of the code page is a character it holds, and every byte
//   above 0x7F is a character XML allows.
// - The length is the caller's: the picker's boxes keep their own, orvanta-cli takes no more
//   than the picker's name box holds (kNameBoxLength).
// - orLeftEmpty() gives "***" for an empty name or dictionary, as the picker stores one.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace orvanta {

// What a name or dictionary left empty in the field picker is stored as.
inline constexpr QByteArrayView kLeftEmpty = "***";

// No limit on the length of a value.
inline constexpr qsizetype kAnyLength = -1;

// The most characters the picker's name box holds (QLineEdit's own limit); its data code and
// dictionary boxes do not scroll, so they take only what they show.
inline constexpr qsizetype kNameBoxLength = 32767;

struct ValueFault
{
    enum Kind { None, ControlCharacter, TooLong, OutsideCodePage };
    Kind kind = None;
    char32_t character = 0; // the first character refused, for ControlCharacter and OutsideCodePage
    qsizetype at = -1;      // and where it stands: in UTF-16 units, or bytes for storedValueFault()
    qsizetype length = 0;   // for TooLong: the value's length in characters
    qsizetype limit = 0;    // and the most it may have

    explicit operator bool() const { return kind != None; }
};

ValueFault valueFault(QStringView value, qsizetype maxLength = kAnyLength);
ValueFault storedValueFault(QByteArrayView value);

// `value`, or "***" where it is empty.
QByteArray orLeftEmpty(QByteArray value);

} // namespace orvanta
