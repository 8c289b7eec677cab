// orvanta-cli: lists, adds, changes, moves, deletes, imports, exports and compares the fields of
// a configuration file the way the editor's windows do, for scripts.

#include "commandline.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    bool outClosed = false, errClosed = false;
    orvanta::cli::prepareStandardStreams(&outClosed, &errClosed);
    // The arguments are taken from QCoreApplication::arguments(), as Unicode on Windows too.
    QCoreApplication app(argc, argv);
    orvanta::cli::Streams streams{stdin, orvanta::cli::OutputStream(stdout), orvanta::cli::OutputStream(stderr)};
    if (outClosed)
        streams.out.setClosed();
    if (errClosed)
        streams.err.setClosed();
    if (!outClosed && orvanta::cli::isConsole(stdout))
        streams.out.setConsole();
    if (!errClosed && orvanta::cli::isConsole(stderr))
        streams.err.setConsole();
    return orvanta::cli::run(QCoreApplication::arguments(), streams);
}
