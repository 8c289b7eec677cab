// The input is a configuration file's bytes, a UTF-16 mark included. Each of the three saves must
// write text the kit parses, and reading that text back must give exactly the fields read: the
// own section as its editor lists it, the other two as they were carried over.

#include "configurationfile.h"
#include "configurationsave.h"
#include "fuzzcheck.h"
#include "xmldocument.h"

#include <cstdint>

using namespace orvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Not copied: a read past the input's end is a read past libFuzzer's buffer, which ASan sees.
    const ConfigurationFile file =
        ConfigurationFile::fromBytes(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    SectionContent read[kSectionFormats.size()];
    for (const SectionFormat &format : kSectionFormats)
        read[size_t(format.section)] = file.section(format.section);

    for (const SectionFormat &saving : kSectionFormats) {
        const SectionRows listed = file.listedFields(saving.section);
        const QByteArray saved = buildConfiguration(saving.section, listed, file);
        XmlDocument check;
        FUZZ_CHECK(check.setDocument(saved));

        const ConfigurationFile again = ConfigurationFile::fromBytes(saved);
        FUZZ_CHECK(!again.isCutShort());
        for (const SectionFormat &format : kSectionFormats) {
            const SectionContent back = again.section(format.section);
            if (format.section == saving.section)
                FUZZ_CHECK(back.fields == listed);
            else
                FUZZ_CHECK(back.fields == read[size_t(format.section)].fields);
            if (format.hasMarker) {
                const QByteArray marker = saving.keepsFoundMarker ? read[size_t(format.section)].marker
                                                                  : QByteArray(kMarker.toByteArray());
                FUZZ_CHECK(back.marker == marker);
            }
        }
        // Saving the saved file again changes nothing.
        FUZZ_CHECK(buildConfiguration(saving.section, again.listedFields(saving.section), again) == saved);
    }
    return 0;
}
