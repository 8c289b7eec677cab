// orvanta-cli: lists, adds, changes, moves, deletes, imports, exports and compares the fields of
// a configuration file the way the editor's windows do, for scripts.

#include "commandline.h"
#include "invocation.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    bool inClosed = false, outClosed = false, errClosed = false;
    const QString streamsFault = orvanta::cli::prepareStandardStreams(&inClosed, &outClosed, &errClosed);
    // The arguments are taken from QCoreApplication::arguments(), as Unicode on Windows too.
    QCoreApplication app(argc, argv);
    orvanta::cli::Streams streams{stdin, orvanta::cli::OutputStream(stdout), orvanta::cli::OutputStream(stderr)};
    streams.inClosed = inClosed;
    if (outClosed)
        streams.out.setClosed();
    if (errClosed)
        streams.err.setClosed();
    if (!outClosed && orvanta::cli::isConsole(stdout))
        streams.out.setConsole();
    if (!errClosed && orvanta::cli::isConsole(stderr))
        streams.err.setConsole();
    if (!streamsFault.isEmpty()) {
        streams.err.write(QStringLiteral("orvanta-cli: %1\n").arg(streamsFault).toUtf8());
        streams.err.flush();
        return orvanta::cli::Failed;
    }
    QList<QByteArray> given;
#ifndef Q_OS_WIN
    for (int i = 0; i < argc; ++i)
        given.append(QByteArray(argv[i]));
#endif
    return orvanta::cli::run(QCoreApplication::arguments(), streams, given);
}
