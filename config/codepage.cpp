#include "codepage.h"

#include <array>

namespace orvanta {
namespace {

// The characters of bytes 80-FF; 00-7F are ASCII. The table is our own because Qt built without
// ICU (Qt for Windows among others) has no converter for this code page at all. Byte 98 has no
// character in code page 1251; it reads as U+0098, as Windows reads it, so it is written back as 98.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

constexpr char16_t toUnicode(uchar byte)
{
    return byte < 0x80 ? char16_t(byte) : kHighHalf[byte - 0x80];
}

// The byte for each UTF-16 code unit, 0 where the code page has none (U+0000 itself is handled
// separately). Built at compile time, so a large UTF-16 file costs one look-up per character.
constexpr std::array<char, 0x10000> makeFromUnicode()
{
    std::array<char, 0x10000> map{};
    for (int b = 1; b < 256; ++b)
        map[toUnicode(uchar(b))] = char(b);
    return map;
}

constexpr std::array<char, 0x10000> kFromUnicode = makeFromUnicode();

static_assert(toUnicode(0x98) == 0x0098 && kFromUnicode[0x0098] == char(0x98));
static_assert(toUnicode(0xC0) == u'А' && toUnicode(0xFF) == u'я' && kFromUnicode[u'Ё'] == char(0xA8));

} // namespace

QString fromCp1251(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (char b : bytes)
        *dst++ = QChar(toUnicode(uchar(b)));
    return out;
}

QByteArray cp1251ToUtf8(QByteArrayView bytes)
{
    // Every character of the code page takes at most three bytes in UTF-8.
    QByteArray out(3 * bytes.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (const char b : bytes) {
        const char16_t c = toUnicode(uchar(b));
        if (c < 0x80) {
            *dst++ = char(c);
        } else if (c < 0x800) {
            *dst++ = char(0xC0 | (c >> 6));
            *dst++ = char(0x80 | (c & 0x3F));
        } else {
            *dst++ = char(0xE0 | (c >> 12));
            *dst++ = char(0x80 | ((c >> 6) & 0x3F));
            *dst++ = char(0x80 | (c & 0x3F));
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

QByteArray toCp1251(QStringView text, bool *lossless)
{
    QByteArray out;
    out.reserve(text.size());
    bool clean = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i; // a surrogate pair is one character outside the BMP, so it becomes one '?'
        else if (c == 0) {
            out.append('\0');
            continue;
        } else if (const char b = kFromUnicode[c]) {
            out.append(b);
            continue;
        }
        out.append('?');
        clean = false;
    }
    if (lossless)
        *lossless = clean;
    return out;
}

bool fitsCp1251(QStringView text)
{
    bool clean = true;
    toCp1251(text, &clean);
    return clean;
}

namespace {

// The character of the UTF-8 sequence that starts at `at`, and its length in bytes; the length
// is 0 where the bytes there are not well-formed UTF-8.
struct Utf8Step
{
    char32_t character;
    int length;
};

Utf8Step utf8StepAt(const uchar *at, const uchar *end)
{
    const uchar lead = *at;
    if (lead < 0x80)
        return {lead, 1};
    // The allowed range of the second byte, which rules out overlong forms, surrogates and code
    // points beyond U+10FFFF; every later byte must be 80-BF.
    uchar low = 0x80;
    uchar high = 0xBF;
    int length = 0;
    char32_t character = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (end - at < length || at[1] < low || at[1] > high)
        return {0, 0};
    for (int i = 1; i < length; ++i) {
        if (i > 1 && (at[i] < 0x80 || at[i] > 0xBF))
            return {0, 0};
        character = (character << 6) | (at[i] & 0x3F);
    }
    return {character, length};
}

} // namespace

qsizetype firstNonUtf8(QByteArrayView bytes)
{
    const auto *const begin = reinterpret_cast<const uchar *>(bytes.data());
    const auto *const end = begin + bytes.size();
    for (const uchar *at = begin; at < end;) {
        const int length = utf8StepAt(at, end).length;
        if (length == 0)
            return at - begin;
        at += length;
    }
    return -1;
}

QByteArray utf8ToCp1251(QByteArrayView utf8, qsizetype *notUtf8At,
                        const std::function<void(qsizetype, char32_t)> &replaced)
{
    const auto *const begin = reinterpret_cast<const uchar *>(utf8.data());
    const auto *const end = begin + utf8.size();
    // Each character takes at least one byte of UTF-8 and exactly one in the result, so the
    // result is never longer than the input.
    QByteArray out(utf8.size(), Qt::Uninitialized);
    char *const first = out.data();
    char *dst = first;
    *notUtf8At = -1;
    for (const uchar *at = begin; at < end;) {
        if (*at < 0x80) {
            *dst++ = char(*at++);
            continue;
        }
        const Utf8Step step = utf8StepAt(at, end);
        if (step.length == 0) {
            *notUtf8At = at - begin;
            break;
        }
        at += step.length;
        const char b = step.character < 0x10000 ? kFromUnicode[step.character] : 0;
        if (b) {
            *dst++ = b;
        } else {
            replaced(dst - first, step.character);
            *dst++ = '?';
        }
    }
    out.truncate(dst - first);
    return out;
}

} // namespace orvanta
