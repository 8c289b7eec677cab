#pragma once

// A row of orvanta-cli's command table (commandtable.cpp): what a command is called, what it
// takes and which options it has.
//
// - A new command is a function `int nameCommand(Invocation &)` in the file of its family and a
//   row of the table; the table's run parses the options the row names and checks the number of
//   arguments before the function is called.
// - The function returns the exit status, or throws through fail() (invocation.h).

namespace orvanta::cli {

// The options a command takes, as sets that the table's rows combine.
enum OptionSet : unsigned {
    OutputOption = 1u << 0,
    WriteOptions = 1u << 1, // --force, --dry-run
    AfterOption = 1u << 2,
    ListFormat = 1u << 3,
    DiffFormat = 1u << 4,
    FieldOptions = 1u << 5, // --code, --name, --dictionary
    ValueOptions = 1u << 6, // --name, --dictionary
    AfterCodeOption = 1u << 7,
    CsvOptions = 1u << 8, // --delimiter, --formulas
    ExportFormat = 1u << 9, // --format csv|xlsx
    QuietOption = 1u << 10, // -q: import tells nothing of what it changed
};

struct Invocation;
using CommandFunction = int (*)(Invocation &);

struct Command
{
    const char *name;
    const char *synopsis;
    const char *summary;
    const char *description;
    int minArguments, maxArguments;
    unsigned options;
    bool diffExits; // usage errors exit with diff's 2, as every trouble does
    CommandFunction run;
};

} // namespace orvanta::cli
