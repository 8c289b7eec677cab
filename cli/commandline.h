#pragma once

#include "standardstreams.h"

#include <QStringList>

#include <cstdio>

namespace orvanta::cli {

// Where a run reads and writes: the program's own standard streams, or a benchmark's.
struct Streams
{
    FILE *in;
    OutputStream out;
    OutputStream err;
    bool inClosed = false; // started without a standard input: reading it is an error
};

// Runs orvanta-cli with `arguments` (the program's name first) and returns its exit status.
// `given` holds the arguments' bytes as the system handed them, where they are bytes (POSIX):
// a file name whose text does not give those bytes back is refused, not taken for another file.
int run(const QStringList &arguments, Streams &streams, const QList<QByteArray> &given = {});

} // namespace orvanta::cli
