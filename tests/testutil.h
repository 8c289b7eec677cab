#pragma once

#include "codepage.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orvanta::test {

// Test sources are UTF-8; the configuration holds code page 1251.
inline QByteArray cp(const char *utf8)
{
    return toCp1251(QString::fromUtf8(utf8));
}

inline constexpr const char *kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

// Lines joined with CR LF, each one ended by it, in code page 1251.
inline QByteArray crlf(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *line : lines)
        out.append(cp(line)).append("\r\n");
    return out;
}

// UTF-16 little-endian with its byte order mark.
inline QByteArray utf16WithMark(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// UTF-16 big-endian with its byte order mark.
inline QByteArray utf16BigEndianWithMark(const QString &text)
{
    QByteArray bytes("\xFE\xFF");
    for (const QChar c : text)
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return bytes;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray exampleFile()
{
    return readAll(QStringLiteral(ORVANTA_TEST_DATA "/example.xml"));
}

} // namespace orvanta::test
