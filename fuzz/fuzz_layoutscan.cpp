// Fuzzes the layout scan (config/layoutscan.h) against the full reading through the XML parser
// (ConfigurationFile::Reading::FullWay). The input is a configuration file's bytes.
//
// - Where the scan takes the bytes, the full reading must find the same: the same value elements
//   with the same text, the same fields in every section, and nothing for check to report. Every
//   save, of the fields as read or of other fields, must write the same as it does from the full
//   reading.
// - The scan must not be narrower than it claims: it takes whatever a save writes, unless that
//   holds something it leaves to the full reading on purpose (a control character, a marker
//   other than "1").

#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "fuzzcheck.h"
#include "layoutscan.h"

#include <cstdint>
#include <vector>

using namespace orvanta;

namespace {

struct Value
{
    qint64 n;
    QByteArray raw;
    bool escaped;
    friend bool operator==(const Value &a, const Value &b)
    {
        return a.n == b.n && a.raw == b.raw && a.escaped == b.escaped;
    }
};

// Whether any value holds a byte below a space.
bool holdsControl(const ConfigurationFile &file)
{
    for (const SectionFormat &format : kSectionFormats) {
        for (const FieldRow &row : file.section(format.section).fields) {
            for (int j = 0; j < format.valuesPerField; ++j) {
                for (const char c : row.value(j)) {
                    if (uchar(c) < 0x20)
                        return true;
                }
            }
        }
    }
    return false;
}

void checkTaken(const QByteArray &input, const LayoutScan &scan)
{
    const ConfigurationFile full = ConfigurationFile::fromBytes(input, ConfigurationFile::Reading::FullWay);
    FUZZ_CHECK(!full.isMalformed() && !full.isCutShort() && full.zeroByteAt() < 0 && !full.isUtf16()
               && !full.isUtf8() && full.replacedCharacters().isEmpty() && full.text() == input);
    FUZZ_CHECK(checkConfiguration(input, full).isEmpty());
    const ConfigurationFile scanned = ConfigurationFile::fromBytes(input);
    FUZZ_CHECK(scanned.isScanned());

    qsizetype sectionsEnd = -1;
    for (const SectionFormat &format : kSectionFormats) {
        const Section s = format.section;
        std::vector<Value> viewed;
        scan.forEachValue(s, [&](qint64 n, QByteArrayView raw, bool escaped) {
            FUZZ_CHECK(raw.isEmpty() || (raw.data() >= input.constData() && raw.data() + raw.size() <= input.constEnd()));
            viewed.push_back({n, raw.toByteArray(), escaped});
            return true;
        });
        std::vector<Value> parsed;
        full.forEachValueElementSoFar(s, [&](qint64 n, QByteArrayView raw, bool within, bool escaped) {
            FUZZ_CHECK(within);
            parsed.push_back({n, raw.toByteArray(), escaped});
            return true;
        });
        FUZZ_CHECK(viewed == parsed);

        const SectionContent content = full.section(s);
        FUZZ_CHECK(content.marker == (format.hasMarker ? kMarker.toByteArray() : QByteArray()));
        FUZZ_CHECK(content.readCount == content.fields.size() && content.behindEnd == 0 && content.beyondReach == 0);
        FUZZ_CHECK(scan.fields(s) == content.fields && scan.fieldCount(s) == content.fields.size());
        FUZZ_CHECK(full.listedFields(s) == content.fields);

        const SectionContent read = scanned.section(s);
        FUZZ_CHECK(read.marker == content.marker && read.fields == content.fields && read.readCount == content.readCount
                   && read.behindEnd == 0 && read.beyondReach == 0);

        // The sections follow one another directly, as a save writes them.
        const QByteArrayView bytes = scan.sectionBytes(s);
        FUZZ_CHECK(sectionsEnd < 0 || bytes.data() == input.constData() + sectionsEnd);
        sectionsEnd = bytes.data() + bytes.size() - input.constData();

        // Every save of the fields as read writes the file back unchanged, after either reading.
        FUZZ_CHECK(buildConfiguration(s, content.fields, full) == input);
        FUZZ_CHECK(buildConfiguration(s, content.fields, scanned) == input);
        FUZZ_CHECK(sectionLosses(input, full, s).isEmpty() && sectionLosses(input, scanned, s).isEmpty());
        FUZZ_CHECK(checkConfiguration(input, scanned).isEmpty());

        // A save of other fields, which copies the other sections' bytes, writes the same as a
        // save after the full reading.
        SectionRows other = content.fields;
        if (!other.isEmpty())
            other.removeFirst();
        other.append(FieldRow{"Text9", "a&<b>", "x"});
        FUZZ_CHECK(buildConfiguration(s, other, scanned) == buildConfiguration(s, other, full));
        // As many fields, one value of the last changed: the section is built, not its bytes.
        if (!content.fields.isEmpty()) {
            SectionRows changed = content.fields;
            changed.last().value(format.valuesPerField - 1).append('&');
            FUZZ_CHECK(buildConfiguration(s, changed, scanned) == buildConfiguration(s, changed, full));
        }
    }
}

// The scan's edge cases are empty values: a field without a data code, an empty last value with
// another field after it, an empty marker. So each value of a file the scan takes is emptied in
// turn (only the first ones, to keep a run short), and whatever the scan takes of the result is
// checked too.
void checkEmptied(const QByteArray &input, const LayoutScan &scan)
{
    constexpr int kMostTried = 32;
    int tried = 0;
    for (const SectionFormat &format : kSectionFormats) {
        scan.forEachValue(format.section, [&](qint64 n, QByteArrayView raw, bool) {
            if (raw.isEmpty())
                return true;
            if (++tried > kMostTried)
                return false;
            const QByteArray number = QByteArray::number(n);
            const qsizetype begin = raw.data() - input.constData() - (3 + number.size()); // "<P", the number, ">"
            const qsizetype end = raw.data() + raw.size() - input.constData() + 4 + number.size(); // "</P", ">"
            const QByteArray emptied = input.left(begin) + "<P" + number + "/>" + input.mid(end);
            const LayoutScan again = LayoutScan::of(emptied);
            if (again.isTaken())
                checkTaken(emptied, again);
            return true;
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied, so that a read past the input's end is a read past libFuzzer's buffer, which
    // AddressSanitizer catches.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const LayoutScan scan = LayoutScan::of(input);
    if (scan.isTaken()) {
        checkTaken(input, scan);
        checkEmptied(input, scan);
        return 0;
    }

    // What a save writes after the full reading, the scan must take, unless it holds something
    // the scan leaves to the full reading on purpose.
    const ConfigurationFile full = ConfigurationFile::fromBytes(input, ConfigurationFile::Reading::FullWay);
    if (full.isMalformed())
        return 0;
    const QByteArray saved = buildConfiguration(Section::MainForm, full.listedFields(Section::MainForm), full);
    const ConfigurationFile again = ConfigurationFile::fromBytes(saved, ConfigurationFile::Reading::FullWay);
    if (checkConfiguration(saved, again).isEmpty() && again.section(Section::Journal).marker == kMarker.toByteArray()
        && !holdsControl(again)) {
        const LayoutScan savedScan = LayoutScan::of(saved);
        FUZZ_CHECK(savedScan.isTaken());
        checkTaken(saved, savedScan);
        checkEmptied(saved, savedScan);
    }
    return 0;
}
