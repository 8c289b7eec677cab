#pragma once

#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "failurekind.h"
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
QString cutShortText(TextPlace zeroByte);

// Why a path that could not be read is not opened, in Russian: what stands there instead of a
// file ("PATH — это папка, а не файл."), or that the folder of a file to make is not there.
// Empty where nothing is known against it: nothing there (a new configuration starts so), or a
// file that could not be read.
QString notAFileMessage(const QString &path);

// "Ошибка в файле PATH", then the line and column where the broken markup starts and why.
QString malformedMessage(const QString &path, TextPlace place, XmlParseStatus status);
// The file was read, but its rows did not fit into the memory left.
QString outOfMemoryMessage(const QString &path);

// What a save of a section loses of `file` as check tells it (its findings for that section),
// in one message: a line for each kind of loss with the place of each, "строка N", and how many
// where there are many. Empty when the save loses nothing.
QString lossMessage(const QVector<CheckFinding> &losses, const ConfigurationFile &file);

// Why a file could not be written or read, as a sentence in Russian, with the system's own
// words after it where there are any: "Файл открыт другой программой. <system's text>".
QString failureReason(FailureKind kind, const QString &systemText);
// Why a save failed, in those words; the reason as the save told it where the kind is Other.
QString saveFailureReason(const SaveResult &result);

} // namespace orvanta
