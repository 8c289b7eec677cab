/*
 * Prints the text to stdout as UTF-8; a failed flush counts as Failed, since fwrite may only have
 * buffered it.
 */
#include "commandlineoptions.h"

#include <QByteArray>

#include <cstdio>

namespace orvanta {

Printed printForPerson(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    return written && std::fflush(stdout) == 0 ? Printed::Done : Printed::Failed;
}

} // namespace orvanta
