#include "codepage.h"

#include <QStringDecoder>

#include <array>
#include <memory>

namespace orvanta {
namespace {

// Both directions come from Qt's own converter once; per character they are then table look-ups,
// which keeps a large UTF-16 file from going through the converter's per-call setup.
struct Cp1251Tables
{
    std::array<char16_t, 256> toUnicode{};
    std::unique_ptr<std::array<char, 0x10000>> fromUnicode; // 0 where code page 1251 has no byte
    Cp1251Tables() : fromUnicode(new std::array<char, 0x10000>{})
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        QStringDecoder decoder("windows-1251");
        const QString decoded = decoder.decode(all);
        Q_ASSERT(decoder.isValid() && decoded.size() == 256);
        for (int b = 0; b < 256 && b < decoded.size(); ++b) {
            const char16_t c = decoded.at(b).unicode();
            toUnicode[b] = c;
            if (c != 0xFFFD && (*fromUnicode)[c] == 0)
                (*fromUnicode)[c] = char(b);
        }
    }
};

const Cp1251Tables &tables()
{
    static const Cp1251Tables t;
    return t;
}

} // namespace

QString fromCp1251(QByteArrayView bytes)
{
    const auto &map = tables().toUnicode;
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (char b : bytes)
        *dst++ = QChar(map[uchar(b)]);
    return out;
}

QByteArray toCp1251(QStringView text, bool *lossless)
{
    const auto &map = *tables().fromUnicode;
    QByteArray out;
    out.reserve(text.size());
    bool clean = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i; // one character outside the BMP: one '?'
        else if (c == 0) {
            out.append('\0');
            continue;
        } else if (const char b = map[c]) {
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

} // namespace orvanta
