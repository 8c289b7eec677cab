#pragma once

// orvanta-cli as a function, so that main() and the benchmarks run it alike.
//
// - run() returns the exit status: 0 done, 1 failure, 2 usage error, 3 refused (for check: a save
//   would change the file); diff answers 0 equal, 1 different, 2 trouble.
// - run() does not throw: every failure, running out of memory included, is told on the error
//   stream after "orvanta-cli: ".
// - The output is flushed before run() returns; a failure to write it fails the run.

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
