#pragma once

#include "configurationcheck.h"
#include "configurationfile.h"
#include "xmldocument.h"

#include <QString>
#include <QVector>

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

// What a save of a section loses of `file` as check tells it (its findings for that section),
// in one message: a line for each kind of loss with the place of each, "строка N", and how many
// where there are many. Empty when the save loses nothing.
QString lossMessage(const QVector<CheckFinding> &losses, const ConfigurationFile &file);

} // namespace orvanta
