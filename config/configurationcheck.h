#pragma once

#include "configurationfile.h"
#include "sections.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace orvanta {

// One thing a save would not write back as it stands, at its place in the document text.
struct CheckFinding
{
    // A bit per Section: the saves that lose what the finding tells.
    static constexpr unsigned kAllSections = (1u << kSectionFormats.size()) - 1;
    static constexpr unsigned sectionBit(Section section) { return 1u << unsigned(section); }

    qsizetype offset = 0;
    QString what;   // in English, for orvanta-cli
    unsigned lostBy = kAllSections; // none when only the layout differs

    bool losesFor(Section section) const { return lostBy & sectionBit(section); }
};

// What a save of any of the three sections would change in the file whose bytes are `bytes` and
// whose reading is `file` (readable and well-formed, or empty text). Empty when every save writes
// the bytes back exactly; otherwise in the order of the text, with layout alone told once, at the
// first place where a save differs.
QVector<CheckFinding> checkConfiguration(const QByteArray &bytes, const ConfigurationFile &file);

} // namespace orvanta
