#pragma once

// Inputs that no configuration file should be, made at test time: big ones are never committed.

#include "testsystem.h"
#include "testutil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

namespace orvanta::test {

enum class Input {
    Folder,
    Fifo,
    Device,
    EmptyFile,
    ZeroBytes,
    UnclosedElement,
    UnclosedStartTag,
    UnclosedElementUtf16, // converted whole before it is parsed
    DeepNesting,
    DeepNestingUnclosed,
    LongElementName,
    LongFieldName,
    LongPath, // a path of 1 MB, longer than any argument a process can be given
    Sparse3GB, // larger than a file the reader takes; sparse, so it costs no disk
};

inline constexpr qint64 kHugeSize = 200 * 1024 * 1024;
inline constexpr int kDepth = 100000;
inline constexpr qsizetype kLongName = 1024 * 1024;

inline const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov";

// `head`, then `fill` repeated up to `size` bytes, written in pieces so that the test itself
// never holds the whole file.
inline bool writeRepeated(const QString &path, const QByteArray &head, char fill, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const QByteArray piece(1024 * 1024, fill);
    for (qint64 left = size - head.size(); left > 0; left -= piece.size()) {
        const qint64 n = qMin<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
    }
    return true;
}

// Skips the test where the system cannot make the input.
#define ORVANTA_SKIP_WITHOUT_INPUT(input)                                                          \
    do {                                                                                           \
        if ((input) == ::orvanta::test::Input::Fifo)                                               \
            ORVANTA_SKIP_WITHOUT(::orvanta::test::Facility::Fifo);                                 \
        if ((input) == ::orvanta::test::Input::Device)                                             \
            ORVANTA_SKIP_WITHOUT(::orvanta::test::Facility::EndlessDevice);                        \
    } while (false)

// The input in `folder`, or the path of a device; empty when it could not be made.
inline QString makeInput(Input input, const QString &folder)
{
    const QString path = folder + QStringLiteral("/input.xml");
    const QByteArray journalField = "<POS1><P1>1</P1><P2>Text1</P2><P3>n</P3>";
    bool ok = true;
    switch (input) {
    case Input::Folder:
        ok = QDir(folder).mkdir(QStringLiteral("input.xml"));
        break;
    case Input::Fifo:
        ok = makeFifo(path);
        break;
    case Input::Device:
        return endlessDevice(); // reading it would never end
    case Input::EmptyFile:
        ok = writeAll(path, {});
        break;
    case Input::ZeroBytes:
        ok = writeRepeated(path, {}, '\0', 64 * 1024);
        break;
    case Input::UnclosedElement:
        ok = writeRepeated(path, kHead + journalField + "<P4>", 'x', kHugeSize);
        break;
    case Input::UnclosedStartTag:
        ok = writeRepeated(path, kHead + journalField + "<P4 a=\"", 'x', kHugeSize);
        break;
    case Input::UnclosedElementUtf16: {
        QByteArray head("\xFF\xFE");
        for (const char c : kHead + journalField + "<P4>")
            head.append(c).append('\0');
        ok = writeRepeated(path, head, '\x04', kHugeSize); // U+0404, a letter of code page 1251
        break;
    }
    case Input::DeepNesting: {
        QByteArray open, close;
        for (int i = 0; i < kDepth; ++i) {
            open.append("<x>");
            close.append("</x>");
        }
        ok = writeAll(path, kHead + journalField + open + close + "</POS1></ZIRErire>\r\n");
        break;
    }
    case Input::DeepNestingUnclosed: {
        QByteArray open;
        for (int i = 0; i < kDepth; ++i)
            open.append("<x>");
        ok = writeAll(path, kHead + journalField + open);
        break;
    }
    case Input::LongElementName:
        ok = writeAll(path, kHead + journalField + "<" + QByteArray(kLongName, 'N') + "/></POS1></ZIRErire>\r\n");
        break;
    case Input::Sparse3GB: {
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.resize(3LL * 1024 * 1024 * 1024);
        break;
    }
    case Input::LongPath:
        return folder + u'/' + QString(kLongName, u'a');
    case Input::LongFieldName:
        ok = writeAll(path, kHead + "<POS3><P1>Number1</P1><P2>" + QByteArray(kLongName, 'n')
                                + "</P2></POS3></ZIRErire>\r\n");
        break;
    }
    return ok ? path : QString();
}

} // namespace orvanta::test
