// The arguments, messages and sources that every command shares.

#include "invocation.h"

#include "codepage.h"
#include "fieldvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace orvanta::cli {
namespace {

// "cfg\xFF.xml": what is not ASCII shown as its bytes, since it cannot be shown as text.
QString shownBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (b >= 0x20 && b < 0x7F)
            shown.append(QLatin1Char(c));
        else
            shown += QStringLiteral("\\x") + QString::number(b, 16).rightJustified(2, u'0').toUpper();
    }
    return shown;
}

} // namespace

// Throws instead of returning, so callers need no return after it: valueArgument() and
// readSource() go on to their next step on the strength of that. An exception also unwinds the
// caller's locals, which a call of exit() would not do.
[[noreturn]] void fail(int code, const QString &message)
{
    throw CliError{code, message};
}

// A name that sectionNamed() knows returns at once. Otherwise the message lists the valid names
// from kListedOrder, so a section added there shows up in the message without a change here.
Section sectionArgument(const Invocation &invocation, const QString &name)
{
    if (const std::optional<Section> section = sectionNamed(name))
        return *section;
    QStringList names;
    for (const Section s : kListedOrder)
        names.append(QLatin1String(sectionFormat(s).name));
    // The last name has to leave the list before the join, since it follows "or" and not a comma:
    // three sections give "A, B or C".
    const QString last = names.takeLast();
    invocation.usage(QStringLiteral("unknown section '%1': %2 or %3").arg(name, names.join(QStringLiteral(", ")), last));
}

qsizetype rowArgument(const Invocation &invocation, const QString &value, qsizetype first, qsizetype last,
                      const QString &what)
{
    // "0" passes, while "" and "07" do not. toLongLong() alone would not do as the test, because
    // it also takes a sign and blanks around the number, such as "+7" or " 7 ".
    const bool digits = !value.isEmpty() && (value.size() == 1 || value.front() != u'0')
            && std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        invocation.usage(QStringLiteral("%1 '%2' is not a row number (plain decimal digits)").arg(what, value));
    bool ok = false;
    // Digits alone can still be too many for 64 bits: 99999999999999999999 leaves ok false and is
    // told as out of range, like any other row beyond the last.
    const qlonglong row = value.toLongLong(&ok);
    if (!ok || row < first || row > last)
        invocation.usage(QStringLiteral("%1 %2 is out of range (%3 to %4)").arg(what, value).arg(first).arg(last));
    return qsizetype(row);
}

// An empty result means that the value can be stored, which is what valueArgument() tests for. A
// kind added to ValueFault without a case here would fall through to that empty result and so pass
// as storable.
QString refusedValue(QStringView value, qsizetype maxLength)
{
    const ValueFault fault = valueFault(value, maxLength);
    // Pads to at least four digits and cuts nothing off: 0x7 is shown as 0007 and 0x1F600 as
    // 1F600.
    const auto hex = [](char32_t c) { return QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(); };
    switch (fault.kind) {
    case ValueFault::None:
        break;
    case ValueFault::ControlCharacter:
        return QStringLiteral("control character U+%1, which XML cannot hold").arg(hex(fault.character));
    case ValueFault::TooLong:
        return QStringLiteral("%1 characters, more than the %2 the field picker's name box holds").arg(fault.length).arg(fault.limit);
    case ValueFault::OutsideCodePage:
        return QStringLiteral("character U+%1 is not in code page 1251").arg(hex(fault.character));
    }
    return {};
}

namespace {

// Cyrillic in UTF-8 or code page 1251 read in code page 866 (a Russian console's, a batch file's
// under cmd) gives the box-drawing characters, which no name holds and code page 1251 has not:
// "Новое" from a UTF-8 .cmd file arrives as "╨Э╨╛╨▓╨╛╨╡".
QString misreadHint(QStringView value)
{
    // The range covers Unicode's box-drawing characters and the block elements that follow them.
    // One such character is enough for the hint, which valueArgument() adds only to a value
    // already refused, so it never causes a refusal itself.
    const bool drawn = std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x259F; });
    return drawn ? QStringLiteral("; the text looks like one code page read as another: the console's or the batch file's code "
                                  "page may be the cause (a .cmd file saved as UTF-8 wants chcp 65001 at its top)")
                 : QString();
}

} // namespace

// The checks run from the bytes to the text: first what was lost in decoding the argument, then a
// mark still in the text, then what a field can hold. The conversion at the end is reached only by
// a value that refusedValue() found no fault with, so no character outside the code page gets that
// far.
QByteArray valueArgument(const Invocation &invocation, const QString &value, const char *what)
{
    // The text of an argument whose bytes are not UTF-8 holds U+FFFD for them, and that of one
    // that began with a byte-order mark lacks it: neither is what was given.
    const auto misread = misreadArguments().constFind(value);
    // The lookup is by the decoded text, and the entry gives the bytes as they came. An argument
    // that is not in the table goes straight on to the checks of its text.
    if (misread != misreadArguments().cend()) {
        constexpr QByteArrayView kMark = "\xEF\xBB\xBF";
        if (firstNonUtf8(*misread) >= 0)
            invocation.usage(QStringLiteral("the %1 %2 is not UTF-8").arg(QLatin1String(what), shownBytes(*misread)));
        // Tested before startsWith(), which a lone mark would match as well and which would then
        // give the less exact message.
        if (*misread == kMark)
            invocation.usage(QStringLiteral("the %1 is only a byte-order mark (U+FEFF)").arg(QLatin1String(what)));
        if (misread->startsWith(kMark))
            invocation.usage(QStringLiteral("the %1 begins with a byte-order mark (U+FEFF)").arg(QLatin1String(what)));
    }
    // Where the arguments come as UTF-16 (Windows), the mark stays in the text.
    if (value == QChar(0xFEFF))
        invocation.usage(QStringLiteral("the %1 is only a byte-order mark (U+FEFF)").arg(QLatin1String(what)));
    if (value.startsWith(QChar(0xFEFF)))
        invocation.usage(QStringLiteral("the %1 begins with a byte-order mark (U+FEFF)").arg(QLatin1String(what)));
    const QString refused = refusedValue(value);
    if (!refused.isEmpty())
        invocation.usage(QStringLiteral("the %1: %2%3").arg(QLatin1String(what), refused, misreadHint(value)));
    return toCp1251(value);
}

// Returned by reference, so that the code that fills the table and the lookups in valueArgument()
// and absolutePath() share one table. The key is the decoded text, so two arguments that decode
// alike share one entry.
QHash<QString, QByteArray> &misreadArguments()
{
    static QHash<QString, QByteArray> arguments;
    return arguments;
}

// A relative path is taken from the current directory, and the file need not exist. "-" has no
// special meaning here and would become a file name, so callers test for the standard streams
// first.
QString absolutePath(const QString &path)
{
    if (path.isEmpty())
        fail(Usage, QStringLiteral("an empty file name"));
    const auto misread = misreadArguments().constFind(path);
    if (misread != misreadArguments().cend()) {
        // The path is made absolute by hand, because only the escaped form can be shown: in /srv,
        // the bytes of "cfg\xFF.xml" are told as "/srv/cfg\xFF.xml".
        QString shown = shownBytes(*misread);
        if (!misread->startsWith('/'))
            shown = QDir::currentPath() + u'/' + shown;
        fail(Usage, QStringLiteral("the file name %1 is not valid in the system's encoding").arg(shown));
    }
    return QFileInfo(path).absoluteFilePath();
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Rows are counted from 1 in what the user sees and from 0 in the code: "3" gives index 2. The
// empty section is refused first, because rowArgument() would otherwise speak of a range from 1 to
// 0.
qsizetype listedRow(const Invocation &invocation, const SectionRows &rows, const QString &value, const QString &what)
{
    if (rows.isEmpty())
        invocation.usage(QStringLiteral("section %1 has no rows to %2")
                                 .arg(invocation.arguments.at(1), QLatin1String(invocation.command.name)));
    return rowArgument(invocation, value, 1, rows.size(), what) - 1;
}

// Without an output option the write goes to the file given as the first argument. "-" is looked
// for before absolutePath(), which would turn it into a path in the current directory.
QString writtenName(const Invocation &invocation)
{
    const QString output = invocation.output.value_or(invocation.arguments.at(0));
    return output == u'-' ? QStringLiteral("the standard output") : shownPath(absolutePath(output));
}

void print(Streams &streams, QByteArrayView bytes)
{
    streams.out.write(bytes);
}

void message(Streams &streams, const QString &line)
{
    streams.err.write(QStringLiteral("orvanta-cli: %1\n").arg(line).toUtf8());
}

// Starts without a path, and readSource() replaces it through the reference once it knows which
// file it works on. Reading the standard input leaves it as it was.
QByteArray &outOfMemoryLine()
{
    static QByteArray line = "orvanta-cli: out of memory\n";
    return line;
}

QByteArray readStandardInput(Streams &streams)
{
    if (streams.inClosed)
        fail(Failed, QStringLiteral("cannot read the standard input: it is closed"));
    // Read with the C library: QFile on a pipe as stdin fails on Windows.
    QByteArray bytes;
    char piece[64 * 1024];
    // Cleared so that an error told after the loop is not one left over from an earlier call.
    // Where the C library sets none, the message falls back to EIO.
    errno = 0;
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, streams.in)) > 0;) {
        // Checked before the append, so the buffer never holds more than kMaxSize bytes. An input
        // of exactly that size is accepted, and one byte more is refused.
        if (bytes.size() + qsizetype(n) > ConfigurationFile::kMaxSize)
            fail(Failed, QStringLiteral("cannot read the standard input: too large to read"));
        bytes.append(piece, qsizetype(n));
    }
    // fread() gives 0 both at the end and on an error, and only ferror() tells them apart. Without
    // this test a read that broke off would pass for a complete input.
    if (std::ferror(streams.in))
        fail(Failed, QStringLiteral("cannot read the standard input: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
    return bytes;
}

// Reads, refuses empty input, parses, then refuses what is malformed; each of these failures ends
// with failCode. A text cut short by a zero byte is only warned about, and its Source is returned.
Source readSource(Streams &streams, const QString &given, bool mayBeNew, bool keepBytes, int failCode,
                  const QString &nothingWritten)
{
    Source source;
    QByteArray bytes;
    if (given == u'-') {
        source.label = QStringLiteral("<stdin>");
        bytes = readStandardInput(streams);
    } else {
        source.path = absolutePath(given);
        source.label = shownPath(source.path);
        // Set before the file is opened, so that running out of memory while reading or parsing
        // can already name it.
        outOfMemoryLine() = QStringLiteral("orvanta-cli: out of memory while working on %1\n").arg(source.label).toUtf8();
        const QFileInfo info(source.path);
        // exists() follows links, so it is false for a link whose target is missing. Such a link
        // is not taken for a new file; it goes on to readBytes() instead.
        if (mayBeNew && !info.exists() && !info.isSymLink()) {
            source.isNew = true;
        } else {
            QString error;
            if (!ConfigurationFile::readBytes(source.label, &bytes, &error))
                fail(failCode, QStringLiteral("cannot read %1").arg(error));
        }
    }
    // Nothing, or a byte-order mark alone, is no configuration: a script that meant one got an
    // empty file or stream instead (a redirection that failed, a truncated copy).
    const bool empty = !source.isNew && (bytes.isEmpty() || bytes == "\xFF\xFE" || bytes == "\xFE\xFF" || bytes == "\xEF\xBB\xBF");
    if (empty) {
        // The reason is told here, and fail() then adds the caller's sentence about what was not
        // written. That sentence is empty by default, and then this line is all that is told.
        message(streams, given == u'-' ? QStringLiteral("the standard input is empty")
                                       : QStringLiteral("%1 is empty").arg(source.label));
        fail(failCode, nothingWritten);
    }
    try {
        source.file = ConfigurationFile::fromBytes(bytes);
    } catch (const std::bad_alloc &) {
        fail(failCode, QStringLiteral("cannot read %1: out of memory while reading its %2 bytes").arg(source.label).arg(bytes.size()));
    }
    // Moved only after the parse and its catch, which still need the bytes and their size. Nothing
    // below reads the local array again.
    if (keepBytes)
        source.bytes = std::move(bytes);
    // The parser's own words for it would read as a fault of the file.
    if (source.file.isMalformed() && source.file.errorStatus() == XmlParseStatus::OutOfMemory)
        fail(failCode, QStringLiteral("cannot read %1: out of memory while reading it").arg(source.label));
    if (source.file.isMalformed()) {
        const TextPlace place = source.file.errorPlace();
        message(streams, QStringLiteral("%1:%2:%3: error: %4").arg(source.label).arg(place.line).arg(place.column)
                                 .arg(QString::fromLatin1(source.file.errorReason())));
        fail(failCode, nothingWritten);
    }
    if (source.file.isCutShort()) {
        const TextPlace place = source.file.placeOf(source.file.zeroByteAt());
        message(streams, QStringLiteral("%1:%2:%3: warning: zero byte: the text ends here and is read as far as that "
                                        "(Error file)")
                                 .arg(source.label).arg(place.line).arg(place.column));
    }
    return source;
}

// Unlike readSource(), this neither parses nor refuses an empty input: the caller gets the bytes
// as they are, with a label to name them by in its own messages.
QByteArray readInput(Streams &streams, const QString &given, QString *label)
{
    if (given == u'-') {
        *label = QStringLiteral("<stdin>");
        return readStandardInput(streams);
    }
    *label = shownPath(absolutePath(given));
    QByteArray bytes;
    QString error;
    if (!ConfigurationFile::readBytes(*label, &bytes, &error))
        fail(Failed, QStringLiteral("cannot read %1").arg(error));
    return bytes;
}

} // namespace orvanta::cli
