#pragma once

// Running orvanta-cli from a test, and waiting for it in a way that cannot be fooled.
//
// - runCli() starts it, waits until it has ended or the deadline has passed, and tells how it
//   ended: exited (with its exit code), crashed, never started, or still running at the
//   deadline (then it is killed: a hang).
// - startCli() and finishCli() do the same in two steps, for a test that does something while
//   orvanta-cli runs.
//
// QProcess::waitForFinished() alone is not enough. It returns false at once for a process that
// never started, and under Wine, with the machine loaded, CreateProcess now and then fails
// ("Internal error", ERROR_INTERNAL_ERROR): a test that took that false for "still running"
// called it a hang, or killed a writer and saw "exit -1". It can also return false before its
// timeout with the process still running, where the system's wait itself fails. So the wait here
// asks state() until it is NotRunning, and a start that the system refused is tried again (and
// told on the test's output): orvanta-cli never ran, so that hides nothing of it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <limits>
#include <memory>

#include "testsystem.h"

namespace orvanta::test {

// Generous: only a hang should ever reach it.
inline constexpr int kCliTimeoutMs = 120000;

// How a run of orvanta-cli ended.
enum class CliEnd {
    Exited,        // it ran and exited: exitCode is its exit status
    Crashed,       // it ran and died without exiting
    FailedToStart, // the system did not start it, even when asked again
    RanTooLong,    // still running at the deadline: killed, a hang
};

struct CliRun
{
    CliEnd end = CliEnd::FailedToStart;
    bool finished = false; // it ran and ended of itself, exited or crashed: not a hang
    int exitCode = -1;     // -1 unless it exited
    QByteArray out, err;
    QString ending; // how it ended, in words, for a test's message: "exit 1", "crashed", ...
};

// One run of orvanta-cli: in `folder`, through `wrapper` (setpriv, sh -c ...) when one is given,
// with `input` on its standard input and its standard output into `outputFile` when given.
struct CliCall
{
    QString folder;
    QStringList arguments;
    QStringList wrapper;
    QByteArray input;
    QString outputFile;
    qint64 addressSpaceLimit = 0; // where the system can cap it: runaway memory fails the run
    QStringList environment;      // "NAME=VALUE", added to the test's own
    int timeoutMs = kCliTimeoutMs;
};

// The wait for another writer's lock that a test gives orvanta-cli where it means the wait to
// run out: long enough for a loaded machine to try a few times, short enough to take no time.
inline const QString kShortLockWait = QStringLiteral("ORVANTA_LOCK_WAIT_MS=300");

namespace detail {

inline constexpr int kStartTries = 5;

inline int msLeft(const QDeadlineTimer &deadline)
{
    return int(qBound<qint64>(0, deadline.remainingTime(), qint64(std::numeric_limits<int>::max())));
}

// Until `process` is NotRunning or the deadline passes, whatever waitForFinished() answers.
inline void waitUntilEnded(QProcess &process, const QDeadlineTimer &deadline)
{
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (!process.waitForFinished(qMax(1, msLeft(deadline))) && process.state() != QProcess::NotRunning)
            QThread::msleep(10); // a wait that failed without waiting does not spin
    }
}

} // namespace detail

// Starts orvanta-cli as `call` says and returns it running, or not running at all where the
// system refused to start it kStartTries times (finishCli() then tells it as FailedToStart).
inline std::unique_ptr<QProcess> startCli(const CliCall &call)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(call.folder);
    if (!call.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &pair : call.environment)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process->setProcessEnvironment(environment);
    }
    if (!call.outputFile.isEmpty())
        process->setStandardOutputFile(call.outputFile);
    if (call.addressSpaceLimit)
        limitAddressSpace(*process, call.addressSpaceLimit); // where the system can
    QStringList command = call.wrapper + QStringList{QStringLiteral(ORVANTA_CLI)} + call.arguments;
    const QString program = command.takeFirst();
    for (int attempt = 1;; ++attempt) {
        process->start(program, command);
        if (process->waitForStarted(kCliTimeoutMs))
            break;
        if (process->error() != QProcess::FailedToStart || attempt == detail::kStartTries)
            return process;
        qWarning("orvanta-cli did not start (%s); starting it again", qPrintable(process->errorString()));
        QThread::msleep(100 * attempt);
    }
    if (!call.input.isEmpty())
        process->write(call.input);
    process->closeWriteChannel();
    return process;
}

// Waits until a process that startCli() started has printed `text` on its stderr, or has ended,
// or `timeoutMs` have passed; whether it printed it. What it printed stays to be read.
inline bool waitForStderr(QProcess &process, const QByteArray &text, int timeoutMs = kCliTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    process.setReadChannel(QProcess::StandardError);
    while (!process.peek(process.bytesAvailable()).contains(text)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return process.peek(process.bytesAvailable()).contains(text);
        if (!process.waitForReadyRead(qMax(1, detail::msLeft(deadline))) && process.state() != QProcess::NotRunning)
            QThread::msleep(10);
    }
    return true;
}

// Waits for a process that startCli() started until it has ended, or for `timeoutMs` at most;
// one still running then is killed. What it printed and how it ended.
inline CliRun finishCli(QProcess &process, int timeoutMs = kCliTimeoutMs)
{
    CliRun run;
    detail::waitUntilEnded(process, QDeadlineTimer(timeoutMs));
    if (process.state() != QProcess::NotRunning) {
        run.end = CliEnd::RanTooLong;
        run.ending = QStringLiteral("still running after %1 s, killed").arg(timeoutMs / 1000.0);
        process.kill();
        detail::waitUntilEnded(process, QDeadlineTimer(kCliTimeoutMs));
    } else if (process.error() == QProcess::FailedToStart) {
        run.end = CliEnd::FailedToStart;
        run.ending = QStringLiteral("did not start: ") + process.errorString();
    } else if (process.exitStatus() == QProcess::CrashExit) {
        run.end = CliEnd::Crashed;
        run.finished = true;
        run.ending = QStringLiteral("crashed: ") + process.errorString();
    } else {
        run.end = CliEnd::Exited;
        run.finished = true;
        run.exitCode = process.exitCode();
        run.ending = QStringLiteral("exit %1").arg(run.exitCode);
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun runCli(const CliCall &call)
{
    const std::unique_ptr<QProcess> process = startCli(call);
    return finishCli(*process, call.timeoutMs);
}

// Runs orvanta-cli in `folder`, through `wrapper` (such as setpriv) when one is given; the limits
// turn a hang or runaway memory into a failed run.
inline CliRun runCli(const QString &folder, const QStringList &arguments, int timeoutMs = kCliTimeoutMs,
                     qint64 addressSpaceLimit = 0, const QStringList &wrapper = {})
{
    CliCall call;
    call.folder = folder;
    call.arguments = arguments;
    call.timeoutMs = timeoutMs;
    call.addressSpaceLimit = addressSpaceLimit;
    call.wrapper = wrapper;
    return runCli(call);
}

// Runs orvanta-cli in `folder` with `input` on stdin and, when given, stdout into `outputFile`.
inline CliRun runFed(const QString &folder, const QStringList &arguments, const QByteArray &input,
                     const QString &outputFile = {})
{
    CliCall call;
    call.folder = folder;
    call.arguments = arguments;
    call.input = input;
    call.outputFile = outputFile;
    return runCli(call);
}

} // namespace orvanta::test
