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
};

// Runs orvanta-cli with `arguments` (the program's name first) and returns its exit status.
int run(const QStringList &arguments, Streams &streams);

} // namespace orvanta::cli
