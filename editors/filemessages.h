#pragma once

#include "configurationfile.h"
#include "xmldocument.h"

#include <QString>

namespace orvanta {

// What a person reads about a configuration file: why it is not well-formed, where, and what a
// save would not write back of it.

// The kind of break in Russian words, one text per parser status; empty for WellFormed.
QString parseStatusText(XmlParseStatus status);

// "Текст обрывает нулевой байт в строке L, столбец C", without the full stop.
QString zeroByteText(TextPlace place);
// The text of "Error file": where the zero byte stands that the text was read up to.
QString cutShortText(const ConfigurationFile &file);

// "Ошибка в файле PATH", then the line and column where the broken markup starts and why.
QString malformedMessage(const QString &path, TextPlace place, XmlParseStatus status);
// The file was read, but its rows did not fit into the memory left.
QString outOfMemoryMessage(const QString &path);

// What a save of `section` would not write back of `file`, a sentence a line; empty when it
// writes back all.
QString lossMessage(const ConfigurationFile &file, const SectionContent &section);

// Data codes for a message: up to five, then how many more ("и ещё N").
QString codeList(const QStringList &codes);

} // namespace orvanta
