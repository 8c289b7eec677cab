#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_ADDRESS_SANITIZER 1
#endif
#endif

namespace orvanta::test {

struct CliRun
{
    bool finished = false; // false: killed after the time allowed, a hang
    int exitCode = -1;     // -1 also for a crash
    QByteArray out, err;
};

// The address space a run may take. AddressSanitizer reserves terabytes of shadow memory up front,
// so there the limit is left to the machine.
inline bool canLimitAddressSpace()
{
#ifdef ORVANTA_ADDRESS_SANITIZER
    return false;
#else
    return true;
#endif
}

// Runs orvanta-cli in `folder`, through `wrapper` (such as setpriv) when one is given; the limits
// turn a hang or runaway memory into a failed run.
inline CliRun runCli(const QString &folder, const QStringList &arguments, int timeoutMs = 120000,
                     rlim_t addressSpaceLimit = 0, const QStringList &wrapper = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (addressSpaceLimit && canLimitAddressSpace()) {
        process.setChildProcessModifier([addressSpaceLimit] {
            const rlimit limit{addressSpaceLimit, addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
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

} // namespace orvanta::test
