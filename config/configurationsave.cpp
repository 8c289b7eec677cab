#include "configurationsave.h"

#include "configurationlock.h"
#include "savetarget.h"
#include "xmldocument.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace orvanta {
namespace {

SaveFaults &processFaults()
{
    static SaveFaults faults;
    return faults;
}

// Whether the step is to fail: the save's own faults, or else those of the process.
bool injectedFault(const SaveOptions &options, SaveStep step)
{
    const SaveFaults &faults = options.faults ? options.faults : processFaults();
    return faults && faults(step);
}

const QString kInjectedFailure = QStringLiteral("injected failure");

constexpr QByteArrayView kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
constexpr QByteArrayView kRoot = "ZIRErire";
constexpr QByteArrayView kRootText = "VudaDov";

// One section as it is written: the marker, when the section has one, then the fields' values.
struct WrittenSection
{
    WrittenSection(const SectionFormat &format, QByteArray sectionMarker, SectionRows sectionRows)
        : hasMarker(format.hasMarker), marker(std::move(sectionMarker)), rows(std::move(sectionRows)),
          valuesPerField(format.valuesPerField)
    {
    }

    bool hasMarker;
    QByteArray marker;
    SectionRows rows;
    int valuesPerField;

    template<typename Function>
    void forEachValue(Function &&function) const
    {
        if (hasMarker)
            function(marker);
        for (const DictFieldRow &row : rows) {
            for (int j = 0; j < valuesPerField; ++j)
                function(row.value(j));
        }
    }
};

// Where the text goes as it is written. Without a drain it gathers the whole text; with one it
// gathers a piece at a time and hands each on as it fills, so that a large document never
// stands whole in memory beside its source.
class TextOutput
{
public:
    using Drain = std::function<bool(QByteArrayView)>;
    // Small enough to stay in the cache between two writes, large enough that the writes cost little.
    static constexpr qsizetype kPieceSize = 64 * 1024;

    explicit TextOutput(qsizetype expectedSize) : m_text(expectedSize, Qt::Uninitialized) {}
    explicit TextOutput(Drain drain) : m_text(kPieceSize, Qt::Uninitialized), m_drain(std::move(drain)) {}

    // Room for `size` more bytes, valid until the next call; advance() tells how much was used.
    char *room(qsizetype size)
    {
        if (m_at + size > m_text.size()) {
            if (m_drain && m_at > 0) {
                drain();
                m_at = 0;
            }
            if (size > m_text.size() - m_at)
                m_text.resize(qMax(m_at + size, m_drain ? size : 2 * m_text.size()));
        }
        return m_text.data() + m_at;
    }
    void advance(const char *end) { m_at = end - m_text.constData(); }

    void put(QByteArrayView bytes)
    {
        char *out = room(bytes.size());
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
        advance(out + bytes.size());
    }

    // The whole text, when there is no drain.
    QByteArray takeText()
    {
        m_text.resize(m_at);
        return std::move(m_text);
    }
    // Hands on what is left; false when any piece could not be handed on.
    bool finish()
    {
        if (m_at > 0)
            drain();
        m_at = 0;
        return !m_failed;
    }

private:
    void drain()
    {
        // After a failure the rest is not handed on: the text is lost anyway.
        m_failed = m_failed || !m_drain(QByteArrayView(m_text.constData(), m_at));
    }

    QByteArray m_text;
    qsizetype m_at = 0;
    Drain m_drain;
    bool m_failed = false;
};

// The value elements P1, P2, ... one a line, as the kit's additions write them: an empty value as
// an empty-element tag, any other with '<', '&' and '>' escaped. The section's start tag is
// written with its first value: a section without values is one empty-element tag instead.
class ValueWriter
{
public:
    // The size of the section's values without escapes, which are rare.
    static qsizetype sizeOf(const WrittenSection &section)
    {
        qsizetype size = 0;
        qint64 number = 1;
        qsizetype digits = 1;
        qint64 nextPower = 10;
        section.forEachValue([&](const QByteArray &value) {
            if (number++ == nextPower) {
                ++digits;
                nextPower *= 10;
            }
            size += value.isEmpty() ? digits + 6 : 2 * digits + 9 + value.size();
        });
        return size;
    }

    ValueWriter(TextOutput &output, QByteArrayView element) : m_output(output), m_element(element) {}
    qint64 written() const { return m_written; }

    // The values from the `skip`-th on; the ones before it were written already.
    void write(const WrittenSection &section, qint64 skip = 0)
    {
        section.forEachValue([&](const QByteArray &value) {
            if (skip > 0)
                --skip;
            else
                add(value);
        });
    }

    void add(QByteArrayView value)
    {
        if (m_written++ == 0)
            putTag("<", ">\r\n");
        countUp();
        // Room for the worst case, every byte escaped as "&amp;", and for the number's whole buffer.
        char *out = m_output.room(2 * kNumberRoom + 9 + 5 * value.size());
        const auto put = [&out](auto &&bytes) {
            std::memcpy(out, bytes, sizeof bytes - 1);
            out += sizeof bytes - 1;
        };
        put("<P");
        out = putNumber(out);
        if (value.isEmpty()) {
            put("/>\r\n");
        } else {
            *out++ = '>';
            // Values are short: one pass that copies and escapes beats searching for each of the three.
            for (const char c : value) {
                switch (c) {
                case '<': put("&lt;"); break;
                case '&': put("&amp;"); break;
                case '>': put("&gt;"); break;
                default: *out++ = c;
                }
            }
            put("</P");
            out = putNumber(out);
            put(">\r\n");
        }
        m_output.advance(out);
    }

    // The section's end tag, or the whole section as an empty-element tag.
    void finish()
    {
        if (m_written == 0)
            putTag("<", "/>\r\n");
        else
            putTag("</", ">\r\n");
    }

private:
    void putTag(QByteArrayView open, QByteArrayView close)
    {
        m_output.put(open);
        m_output.put(m_element);
        m_output.put(close);
    }

    // The decimal number of the next value element, counted up in place.
    void countUp()
    {
        int digit = m_numberLength - 1;
        while (digit >= 0 && m_number[digit] == '9')
            m_number[digit--] = '0';
        if (digit >= 0) {
            ++m_number[digit];
        } else {
            m_number[0] = '1';
            m_number[m_numberLength++] = '0';
        }
    }
    // The whole buffer is copied, a fixed size the compiler does in a move or two; what stands
    // behind the number is written over next.
    char *putNumber(char *out) const
    {
        std::memcpy(out, m_number, sizeof m_number);
        return out + m_numberLength;
    }

    TextOutput &m_output;
    QByteArrayView m_element;
    qint64 m_written = 0;
    // No section has as many as 10^16 values: the text would be larger than any memory.
    static constexpr int kNumberRoom = 16;
    char m_number[kNumberRoom] = {'0'};
    int m_numberLength = 1;
};

// The own rows as they are written: those without a data code are left out. An empty last value
// ends a section when it is read, so a row that has one and is followed by another would hide
// every row behind it; there it gets the mark the field picker gives a value left empty.
SectionRows writtenRows(const SectionRows &rows, int valuesPerField)
{
    const auto unchanged = [&] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].dataCode.isEmpty() || (i + 1 < rows.size() && rows[i].value(valuesPerField - 1).isEmpty()))
                return false;
        }
        return true;
    };
    if (unchanged())
        return rows; // shared, not copied
    SectionRows written;
    written.reserve(rows.size());
    for (const DictFieldRow &row : rows) {
        if (!row.dataCode.isEmpty())
            written.append(row);
    }
    for (qsizetype i = 0; i + 1 < written.size(); ++i) {
        QByteArray &last = written[i].value(valuesPerField - 1);
        if (last.isEmpty())
            last = kLeftEmpty.toByteArray();
    }
    return written;
}

// A carried section straight from the source's document, while its value elements stand as the
// save writes them, P1, P2, ... in order (other elements between them do not count): each value
// is written as it is met, with no row made for it. Returns true when the section is written;
// else the values written so far are the first ones the section's rows give, the rest come from
// those rows.
bool streamCarried(const ConfigurationFile &source, const SectionFormat &format, bool keepsFoundMarker,
                   ValueWriter &values)
{
    qint64 highest = 0;
    bool ordered = true;
    source.forEachValueElement(format.section, [&](qint64 n, QByteArrayView content) {
        if (n != highest + 1)
            return ordered = false;
        highest = n;
        if (n == 1 && format.hasMarker && !keepsFoundMarker)
            values.add(kMarker);
        else if (XmlDocument::needsDecoding(content))
            values.add(XmlDocument::decodedContent(content));
        else
            values.add(content);
        return true;
    });
    if (!ordered)
        return false;
    // As the rows give it: the marker even when there is none, and a last field made whole.
    if (format.hasMarker && highest == 0)
        values.add(keepsFoundMarker ? QByteArrayView() : kMarker);
    const qint64 first = format.firstValueNumber;
    const qint64 k = format.valuesPerField;
    const qint64 count = highest < first ? 0 : (highest - first) / k + 1;
    for (qint64 n = qMax(highest, first - 1) + 1; n < first + k * count; ++n)
        values.add({});
    return true;
}

WrittenSection ownSection(Section own, const SectionRows &ownRows)
{
    const SectionFormat &format = sectionFormat(own);
    return WrittenSection(format, kMarker.toByteArray(), writtenRows(ownRows, format.valuesPerField));
}

// The text is the one that adding the root, the sections and their value elements through the
// kit gives (tests compare the two), written straight out: the kit's index of a new document
// would only be thrown away.
void writeDocument(TextOutput &output, Section own, const WrittenSection &owned, const ConfigurationFile &source)
{
    const SectionFormat &saving = sectionFormat(own);
    output.put(kDeclaration);
    output.put("<");
    output.put(kRoot);
    output.put(">");
    output.put(kRootText);
    for (const SectionFormat &format : kSectionFormats) {
        ValueWriter values(output, format.element);
        if (format.section == own) {
            values.write(owned);
        } else if (!streamCarried(source, format, saving.keepsFoundMarker, values)) {
            // The values in order up to the first out of place were written; each was the first
            // of its number, as in the rows, which take the first of each.
            SectionContent carried = source.section(format.section);
            const WrittenSection section(format, saving.keepsFoundMarker ? std::move(carried.marker) : kMarker.toByteArray(),
                                         std::move(carried.fields));
            values.write(section, values.written());
        }
        values.finish();
    }
    output.put("</");
    output.put(kRoot);
    output.put(">\r\n");
}

// Why `file` failed, as the system said it at the failing call; `fallback` where it said nothing.
QString reasonOf(const QFileDevice &file, const QString &fallback)
{
    return file.error() != QFileDevice::NoError ? file.errorString() : fallback;
}

// All of `piece`. A write cut short (by a full disk) tells no reason; the next one does.
bool writeWhole(QFileDevice &file, QByteArrayView piece, QString *reason)
{
    qsizetype done = 0;
    while (done < piece.size()) {
        const qint64 written = file.write(piece.data() + done, piece.size() - done);
        if (written <= 0) {
            *reason = reasonOf(file, QStringLiteral("the system wrote %1 of %2 bytes and gave no reason")
                                             .arg(done).arg(piece.size()));
            return false;
        }
        Q_ASSERT(written <= piece.size() - done);
        done += qsizetype(written);
    }
    return true;
}

// Replaces `targetPath` with the text that `write` hands, a piece at a time, to the drain it
// gets; `write` returns false when a piece could not be written.
template<typename Write>
SaveResult replaceFile(const QString &targetPath, const SaveOptions &options, Write &&write)
{
    SaveResult result;
    result.targetPath = QFileInfo(targetPath).absoluteFilePath();
    const auto fail = [&](const QString &reason) {
        result.errorString = reason;
        return result;
    };
    if (injectedFault(options, SaveStep::Create))
        return fail(kInjectedFailure);
    // Looked at again under the lock: the file that stands there now is the one replaced.
    const SaveTarget target(targetPath);
    if (!target.refusal().isEmpty())
        return fail(target.refusal());
    // Returning without commit() lets QSaveFile drop its temporary file: Config.xml keeps its bytes.
    QSaveFile file(target.finalPath());
    if (!file.open(QIODevice::WriteOnly))
        return fail(reasonOf(file, QStringLiteral("the file cannot be created")));
    const QString notKept = target.keepAttributes(file);
    if (!notKept.isEmpty())
        return fail(notKept);
    if (injectedFault(options, SaveStep::Write))
        return fail(kInjectedFailure);
    QString writeFailure;
    const TextOutput::Drain drain = [&file, &writeFailure](QByteArrayView piece) {
        return writeWhole(file, piece, &writeFailure);
    };
    if (!write(drain))
        return fail(writeFailure.isEmpty() ? reasonOf(file, QStringLiteral("the text cannot be written")) : writeFailure);
    if (injectedFault(options, SaveStep::Flush))
        return fail(kInjectedFailure);
    if (!file.flush())
        return fail(reasonOf(file, QStringLiteral("the file cannot be written to the disk")));
    if (injectedFault(options, SaveStep::Commit))
        return fail(kInjectedFailure);
    if (!file.commit())
        return fail(reasonOf(file, QStringLiteral("the new file cannot take the old one's place")));
    result.saved = true;
    return result;
}

// A save that runs out of memory fails as any other: the temporary file goes with the unwinding,
// the old file keeps its bytes. The result is made before, so that failing needs no memory.
template<typename Save>
SaveResult guardedSave(const QString &targetPath, Save &&save)
{
    SaveResult outOfMemory;
    outOfMemory.targetPath = QFileInfo(targetPath).absoluteFilePath();
    outOfMemory.errorString = QStringLiteral("out of memory while building or writing the file");
    try {
        return save();
    } catch (const std::bad_alloc &) {
        return outOfMemory;
    }
}

} // namespace

void setSaveFaultInjector(SaveFaultInjector injector)
{
    processFaults() = std::move(injector);
}

QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source)
{
    const WrittenSection owned = ownSection(own, ownRows);
    // The carried sections take about what they took in the source; the text grows when that
    // is not enough.
    TextOutput output(source.text().size() + ValueWriter::sizeOf(owned) + 256);
    writeDocument(output, own, owned, source);
    return output.takeText();
}

namespace {

// The save, but for running out of memory.
SaveResult saveUnguarded(Section own, const SectionRows &ownRows, const QString &sourcePath,
                         const QString &targetPath, const SaveExpectation &expectation, const SaveOptions &options)
{
    // The lock refuses a target that no save may replace, before anything is made.
    ConfigurationLock lock(targetPath);
    const bool locked = lock.lock();
    const bool injected = injectedFault(options, SaveStep::Lock);
    if (injected || !locked) {
        SaveResult result;
        result.targetPath = QFileInfo(targetPath).absoluteFilePath();
        result.errorString = injected ? kInjectedFailure : lock.errorString();
        return result;
    }
    // A source that cannot be read carries nothing over; that is not a failure of the save,
    // unless the source is the file replaced: that would destroy what was not read (a file
    // too large for the memory left, one that cannot be read now).
    const ConfigurationFile source = ConfigurationFile::load(sourcePath);
    if (!source.isReadable() && QFileInfo::exists(sourcePath)
        && SaveTarget(sourcePath).finalPath() == SaveTarget(targetPath).finalPath()) {
        SaveResult result;
        result.targetPath = QFileInfo(targetPath).absoluteFilePath();
        result.errorString = QStringLiteral("the file to be replaced cannot be read, so nothing of it would be kept: %1")
                .arg(source.errorString());
        return result;
    }
    if (expectation.sourceFingerprint && *expectation.sourceFingerprint != source.fingerprint()) {
        SaveResult result;
        result.targetPath = QFileInfo(targetPath).absoluteFilePath();
        result.sourceChanged = true;
        result.sourceFingerprint = source.fingerprint();
        return result;
    }
    if (source.isMalformed()) {
        SaveResult result;
        result.targetPath = QFileInfo(targetPath).absoluteFilePath();
        result.sourceFingerprint = source.fingerprint();
        result.sourceMalformed = true;
        result.sourceErrorPlace = source.errorPlace();
        result.sourceErrorStatus = source.errorStatus();
        result.sourceErrorReason = source.errorReason();
        result.errorString = QStringLiteral("%1:%2:%3: %4")
                .arg(sourcePath).arg(result.sourceErrorPlace.line).arg(result.sourceErrorPlace.column)
                .arg(QString::fromLatin1(result.sourceErrorReason));
        result.sourceCutShort = source.isCutShort();
        return result;
    }
    SaveResult result = writeConfiguration(targetPath, own, ownRows, source, options);
    result.sourceCutShort = source.isCutShort();
    result.sourceFingerprint = source.fingerprint();
    return result;
}

} // namespace

SaveResult saveConfiguration(Section own, const SectionRows &ownRows, const QString &sourcePath,
                             const QString &targetPath, const SaveExpectation &expectation, const SaveOptions &options)
{
    return guardedSave(targetPath, [&] { return saveUnguarded(own, ownRows, sourcePath, targetPath, expectation, options); });
}

SaveResult writeConfiguration(const QString &targetPath, Section own, const SectionRows &ownRows,
                              const ConfigurationFile &source, const SaveOptions &options)
{
    return guardedSave(targetPath, [&] {
        const WrittenSection owned = ownSection(own, ownRows);
        return replaceFile(targetPath, options, [&](const TextOutput::Drain &drain) {
            TextOutput output(drain);
            writeDocument(output, own, owned, source);
            return output.finish();
        });
    });
}

SaveResult writeConfiguration(const QString &targetPath, const QByteArray &text, const SaveOptions &options)
{
    return guardedSave(targetPath, [&] {
        return replaceFile(targetPath, options, [&](const TextOutput::Drain &drain) { return drain(text); });
    });
}

} // namespace orvanta
