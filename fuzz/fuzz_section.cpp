// Fuzzes the save of each section against the tests' own writer (tests/referencewriter.h) and
// against check. The input is a configuration file's bytes, a UTF-16 byte-order mark included.
//
// - Each of the three saves writes its own section as its editor lists it, and the two other
//   sections field by field as they were read, byte for byte as the tests' writer writes them.
// - Saving again what a save wrote changes nothing, for that section and for every other section
//   in which check finds nothing the save would drop; check reports nothing else in it.
// - Where check finds nothing in the input except control characters (which the save session
//   refuses, though the writer itself writes them), every save gives the input back unchanged.

#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "fuzzcheck.h"
#include "referencewriter.h"
#include "xmldocument.h"

#include <cstdint>

using namespace orvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied, so that a read past the input's end is a read past libFuzzer's buffer, which
    // AddressSanitizer catches.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const ConfigurationFile file = ConfigurationFile::fromBytes(input);

    std::array<test::ReferenceSection, kSectionFormats.size()> listed;
    std::array<test::ReferenceSection, kSectionFormats.size()> asRead;
    for (const SectionFormat &format : kSectionFormats) {
        const SectionContent content = file.section(format.section);
        const QByteArray marker = content.marker.isEmpty() ? kMarker.toByteArray() : content.marker;
        listed[size_t(format.section)] = {marker, file.listedFields(format.section)};
        // The fields as read, less trailing fields whose values are all empty, which hold nothing.
        SectionRows fields = content.fields;
        while (!fields.isEmpty()) {
            const FieldRow &last = fields.constLast();
            bool empty = true;
            for (int j = 0; j < format.valuesPerField; ++j)
                empty = empty && last.value(j).isEmpty();
            if (!empty)
                break;
            fields.removeLast();
        }
        asRead[size_t(format.section)] = {marker, fields};
    }

    bool unchanged = true;
    for (const SectionFormat &saving : kSectionFormats) {
        std::array<test::ReferenceSection, kSectionFormats.size()> written = asRead;
        written[size_t(saving.section)] = listed[size_t(saving.section)];
        const QByteArray saved = buildConfiguration(saving.section, listed[size_t(saving.section)].rows, file);
        FUZZ_CHECK(saved == test::referenceDocument(written));
        unchanged = unchanged && saved == input;

        // Checking what the save wrote finds only fields that another section's own save drops.
        const ConfigurationFile again = ConfigurationFile::fromBytes(saved);
        FUZZ_CHECK(!again.isMalformed() && !again.isCutShort());
        unsigned lost = 0;
        for (const CheckFinding &finding : checkConfiguration(saved, again)) {
            // The writer writes a control character back; it is the save session that refuses it.
            if (finding.kind == CheckFinding::Kind::ControlCharacter)
                continue;
            FUZZ_CHECK(finding.lostBy != 0 && !finding.losesFor(saving.section));
            lost |= finding.lostBy;
        }
        for (const SectionFormat &format : kSectionFormats) {
            FUZZ_CHECK(again.listedFields(format.section) == listed[size_t(format.section)].rows);
            if (lost & CheckFinding::sectionBit(format.section))
                continue;
            FUZZ_CHECK(again.section(format.section).behindEnd == 0);
            FUZZ_CHECK(buildConfiguration(format.section, again.listedFields(format.section), again) == saved);
        }
    }

    if (!file.isMalformed()) {
        const QVector<CheckFinding> findings = checkConfiguration(input, file);
        bool changes = false;
        for (const CheckFinding &finding : findings) {
            FUZZ_CHECK(finding.offset >= 0 && finding.offset <= file.text().size());
            changes = changes || finding.kind != CheckFinding::Kind::ControlCharacter;
        }
        FUZZ_CHECK(changes != unchanged);
    }
    return 0;
}
