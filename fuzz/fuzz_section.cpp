// The input is a configuration file's bytes, a UTF-16 mark included. Each of the three saves must
// write text the kit parses, and reading that text back must give exactly the fields read: the
// own section as its editor lists it, the other two as they were carried over, fields behind
// their ends included. Where check finds nothing, every save gives the input back.

#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "fuzzcheck.h"
#include "xmldocument.h"

#include <cstdint>

using namespace orvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied: a read past the input's end is a read past libFuzzer's buffer, which ASan sees.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const ConfigurationFile file = ConfigurationFile::fromBytes(input);

    SectionContent read[kSectionFormats.size()];
    for (const SectionFormat &format : kSectionFormats)
        read[size_t(format.section)] = file.section(format.section);

    bool unchanged = true;
    for (const SectionFormat &saving : kSectionFormats) {
        const SectionRows listed = file.listedFields(saving.section);
        const QByteArray saved = buildConfiguration(saving.section, listed, file);
        unchanged = unchanged && saved == input;
        XmlDocument check;
        FUZZ_CHECK(check.setDocument(saved));

        const ConfigurationFile again = ConfigurationFile::fromBytes(saved);
        FUZZ_CHECK(!again.isCutShort());
        for (const SectionFormat &format : kSectionFormats) {
            const SectionContent back = again.section(format.section);
            if (format.section == saving.section)
                FUZZ_CHECK(back.fields == listed);
            else {
                // A carry-over keeps the fields behind the section's end too.
                FUZZ_CHECK(back.fields == read[size_t(format.section)].fields);
                FUZZ_CHECK(back.behindEnd == read[size_t(format.section)].behindEnd);
            }
            if (format.hasMarker) {
                const QByteArray marker = saving.keepsFoundMarker ? read[size_t(format.section)].marker
                                                                  : QByteArray(kMarker.toByteArray());
                FUZZ_CHECK(back.marker == marker);
            }
        }
        // Saving the saved file again changes nothing.
        FUZZ_CHECK(buildConfiguration(saving.section, again.listedFields(saving.section), again) == saved);
    }

    if (!file.isMalformed()) {
        const QVector<CheckFinding> findings = checkConfiguration(input, file);
        for (const CheckFinding &finding : findings)
            FUZZ_CHECK(finding.offset >= 0 && finding.offset <= file.text().size());
        FUZZ_CHECK(findings.isEmpty() == unchanged);
    }
    return 0;
}
