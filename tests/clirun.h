#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "testsystem.h"

namespace orvanta::test {

struct CliRun
{
    bool finished = false; // false: killed after the time allowed, a hang
    int exitCode = -1;     // -1 also for a crash
    QByteArray out, err;
};

// Runs orvanta-cli in `folder`, through `wrapper` (such as setpriv) when one is given; the limits
// turn a hang or runaway memory into a failed run.
inline CliRun runCli(const QString &folder, const QStringList &arguments, int timeoutMs = 120000,
                     qint64 addressSpaceLimit = 0, const QStringList &wrapper = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (addressSpaceLimit)
        limitAddressSpace(process, addressSpaceLimit); // where the system can
    if (wrapper.isEmpty())
        process.start(QStringLiteral(ORVANTA_CLI), arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(ORVANTA_CLI)} + arguments);
    process.closeWriteChannel();
    CliRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    if (run.finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Runs orvanta-cli in `folder` with `input` on stdin and, when given, stdout into `outputFile`.
inline CliRun runFed(const QString &folder, const QStringList &arguments, const QByteArray &input,
              const QString &outputFile = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(ORVANTA_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    CliRun run;
    run.finished = process.waitForFinished(120000);
    if (run.finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace orvanta::test
