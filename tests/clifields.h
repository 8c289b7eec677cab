#pragma once

#include "configurationfile.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "testutil.h"

namespace orvanta::test {

// A field from UTF-8 text.
inline FieldRow field(const char *code, const char *name, const char *dictionary = "")
{
    FieldRow row;
    row.dataCode = cp(code);
    row.name = cp(name);
    row.dictionary = cp(dictionary);
    return row;
}

// `base` (the example) with `section` holding `rows`, as a save writes it.
inline QByteArray exampleWith(Section section, const SectionRows &rows, const QByteArray &base = exampleFile())
{
    return buildConfiguration(section, rows, ConfigurationFile::fromBytes(base));
}

} // namespace orvanta::test
