// The input is a configuration file's bytes, a UTF-16 mark included. Each of the three saves
// writes every section as its editor lists it, byte for byte as the tests' own writer writes
// those fields; what a save wrote, every save writes back unchanged, and check finds nothing in
// it. Where check finds nothing in the input, every save gives the input back.

#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "fuzzcheck.h"
#include "referencewriter.h"
#include "xmldocument.h"

#include <cstdint>

using namespace orvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied: a read past the input's end is a read past libFuzzer's buffer, which ASan sees.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const ConfigurationFile file = ConfigurationFile::fromBytes(input);

    std::array<test::ReferenceSection, kSectionFormats.size()> listed;
    for (const SectionFormat &format : kSectionFormats) {
        const SectionContent content = file.section(format.section);
        listed[size_t(format.section)] = {content.marker.isEmpty() ? kMarker.toByteArray() : content.marker,
                                          file.listedFields(format.section)};
    }
    const QByteArray expected = test::referenceDocument(listed);

    bool unchanged = true;
    for (const SectionFormat &saving : kSectionFormats) {
        const QByteArray saved = buildConfiguration(saving.section, listed[size_t(saving.section)].rows, file);
        FUZZ_CHECK(saved == expected);
        unchanged = unchanged && saved == input;

        // A fixed point of all three saves, with nothing for check to tell.
        const ConfigurationFile again = ConfigurationFile::fromBytes(saved);
        FUZZ_CHECK(again.document().isWellFormed() && !again.isCutShort());
        for (const SectionFormat &format : kSectionFormats) {
            FUZZ_CHECK(again.listedFields(format.section) == listed[size_t(format.section)].rows);
            FUZZ_CHECK(again.section(format.section).behindEnd == 0);
            FUZZ_CHECK(buildConfiguration(format.section, again.listedFields(format.section), again) == saved);
        }
        FUZZ_CHECK(checkConfiguration(saved, again).isEmpty());
    }

    if (!file.isMalformed()) {
        const QVector<CheckFinding> findings = checkConfiguration(input, file);
        for (const CheckFinding &finding : findings)
            FUZZ_CHECK(finding.offset >= 0 && finding.offset <= file.text().size());
        FUZZ_CHECK(findings.isEmpty() == unchanged);
    }
    return 0;
}
