// check: what a save of any section would change in the file.

#include "invocation.h"
#include "outputformats.h"

#include "configurationcheck.h"

namespace orvanta::cli {

int checkCommand(Invocation &invocation)
{
    const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, true, Failed);
    const QVector<CheckFinding> findings = checkConfiguration(source.bytes, source.file);
    print(invocation.streams, checkLines(source, findings, QString()));
    return findings.isEmpty() ? Done : Refused;
}
} // namespace orvanta::cli
