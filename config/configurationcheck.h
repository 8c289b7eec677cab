#pragma once

#include "configurationfile.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace orvanta {

// One thing a save would not write back as it stands, at its place in the document text.
struct CheckFinding
{
    qsizetype offset = 0;
    QString what; // in English, for orvanta-cli
};

// What a save of any of the three sections would change in the file whose bytes are `bytes` and
// whose reading is `file` (readable and well-formed, or empty text). Empty when every save writes
// the bytes back exactly; otherwise in the order of the text, with layout alone told once, at the
// first place where a save differs.
QVector<CheckFinding> checkConfiguration(const QByteArray &bytes, const ConfigurationFile &file);

} // namespace orvanta
