// orvanta-cli's output formats against its plain listing: list (TSV), list --format json,
// list --format csv and export, each a whole command run in this process (reading the file,
// writing the text to /dev/null), on a file of 200,000 fields in each section. The table at the
// end gives each as a ratio to list: the fastest of nine repetitions, CPU time. `--write-input FILE`
// writes the input, for timing whole processes. Then the writes: apply of 1,000 changes against
// one edit, each onto a file of 100,000 fields in the main form, put back before each run, in
// wall time, since a write waits for the disk.

#include "commandline.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "codepage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace orvanta;

namespace {

constexpr int kFields = 200000;

// Every section of the file holds `fields` fields with Cyrillic names, in the save's layout.
QByteArray fileOf(int fields)
{
    SectionRows rows;
    rows.reserve(fields);
    for (int i = 0; i < fields; ++i) {
        FieldRow row;
        // Cycles through Text1 to Text10: field 9 gets Text10 and field 10 gets Text1 again, so
        // data codes repeat here, unlike in applyRows.
        row.dataCode = "Text" + QByteArray::number(i % 10 + 1);
        row.name = toCp1251(QStringLiteral("Поле номер %1").arg(i));
        row.dictionary = toCp1251(i % 2 ? QStringLiteral("Да") : QStringLiteral("Нет"));
        rows.append(row);
    }
    // Each call builds on the text of the one before, starting from an empty file, so the last
    // result holds all three sections.
    QByteArray text = buildConfiguration(Section::Journal, rows, ConfigurationFile::fromBytes({}));
    text = buildConfiguration(Section::MainForm, rows, ConfigurationFile::fromBytes(text));
    return buildConfiguration(Section::Additional, rows, ConfigurationFile::fromBytes(text));
}

// What the read cases share. The directory is deleted with its QTemporaryDir, so this must live as
// long as the path is used.
struct Input
{
    QTemporaryDir dir;
    QString path;
    FILE *null = nullptr;
};

Input &input()
{
    // Made on the first call and kept until exit, so the large file is generated once for all
    // repetitions.
    static Input in = [] {
        Input made;
        made.path = made.dir.filePath(QStringLiteral("fields.xml"));
        QFile file(made.path);
        const QByteArray bytes = fileOf(kFields);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        made.null = std::fopen("/dev/null", "wb");
        return made;
    }();
    return in;
}

// Times one command against the shared input. The command's name must come first in `arguments`,
// and a list taken by value can be changed freely here.
void runCommand(benchmark::State &state, QStringList arguments)
{
    Input &in = input();
    arguments.insert(0, QStringLiteral("orvanta-cli"));
    // {list, main} has become {orvanta-cli, list, main} by now, so index 2 puts the path between
    // the command and the section.
    arguments.insert(2, in.path);
    for (auto _ : state) {
        // Output is thrown away, but errors still reach stderr, where a failing command can be
        // seen.
        cli::Streams streams{stdin, cli::OutputStream(in.null), cli::OutputStream(stderr)};
        if (cli::run(arguments, streams) != 0)
            state.SkipWithError("the command failed");
    }
    state.counters["fields"] = kFields;
}

// The main form of the apply case: 100,000 fields of data codes of their own.
constexpr int kApplyFields = 100000;

// The rows before or after the changes. Everything depends on `i` alone, so the two lists differ
// just in the chosen rows: 100,000 before, and 100,000 - 334 + 333 = 99,999 after.
SectionRows applyRows(bool changed)
{
    SectionRows rows;
    rows.reserve(kApplyFields);
    for (int i = 0; i < kApplyFields; ++i) {
        FieldRow row;
        row.dataCode = "Text" + QByteArray::number(i);
        row.name = toCp1251(QStringLiteral("Поле номер %1").arg(i));
        row.dictionary = toCp1251(i % 2 ? QStringLiteral("Да") : QStringLiteral("Нет"));
        // 1,000 changes spread over the file: a third removed, a third renamed, a third added.
        if (changed && i % 100 == 0) {
            // 0, 300 and so on up to 99,900: 334 rows left out.
            if (i % 300 == 0)
                continue;
            // 100, 400 and so on up to 99,700: 333 rows renamed.
            if (i % 300 == 100)
                row.name += " (new)";
        }
        rows.append(row);
        // 200, 500 and so on up to 99,800: 333 rows added, each right after the row it copies,
        // with a data code of its own.
        if (changed && i % 300 == 200) {
            row.dataCode = "Added" + QByteArray::number(i);
            rows.append(row);
        }
    }
    return rows;
}

// What the write cases share: the file to change, the change list, and `bytes`, the file's first
// contents, which runWrite puts back before each run.
struct WriteInput
{
    QTemporaryDir dir;
    QString path, changes;
    QByteArray bytes;
};

// Builds the file and a changed copy, then lets the diff command write the change list, so apply
// is given JSON that the program itself produced.
WriteInput &writeInput()
{
    static WriteInput in = [] {
        WriteInput made;
        made.path = made.dir.filePath(QStringLiteral("fields.xml"));
        made.changes = made.dir.filePath(QStringLiteral("changes.json"));
        made.bytes = buildConfiguration(Section::MainForm, applyRows(false), ConfigurationFile::fromBytes({}));
        const QString changed = made.dir.filePath(QStringLiteral("changed.xml"));
        QFile a(made.path), b(changed);
        const QByteArray after = buildConfiguration(Section::MainForm, applyRows(true), ConfigurationFile::fromBytes({}));
        if (!a.open(QIODevice::WriteOnly) || a.write(made.bytes) != made.bytes.size() || !b.open(QIODevice::WriteOnly)
            || b.write(after) != after.size())
            std::abort();
        // Closing flushes both files, which the diff below opens by name.
        a.close();
        b.close();
        FILE *json = std::fopen(made.changes.toLocal8Bit().constData(), "wb");
        cli::Streams streams{stdin, cli::OutputStream(json), cli::OutputStream(stderr)};
        // Here 1 is the status of success: the diff has found differences. Any other status ends
        // the benchmark.
        if (!json || cli::run({QStringLiteral("orvanta-cli"), QStringLiteral("diff"), made.path, changed, QStringLiteral("--format"),
                               QStringLiteral("json")}, streams) != 1)
            std::abort();
        // Text still held by the stream has to reach the FILE before it is closed.
        streams.out.flush();
        std::fclose(json);
        return made;
    }();
    return in;
}

void runWrite(benchmark::State &state, QStringList arguments)
{
    WriteInput &in = writeInput();
    arguments.insert(0, QStringLiteral("orvanta-cli"));
    // FILE and CHANGES stand in for paths that are known only once the temporary directory exists.
    arguments.replaceInStrings(QStringLiteral("FILE"), in.path);
    arguments.replaceInStrings(QStringLiteral("CHANGES"), in.changes);
    for (auto _ : state) {
        // Putting the file back is kept off the clock. Without it, the second apply would meet a
        // file that already has the changes.
        state.PauseTiming();
        {
            // The inner block closes the file, and so flushes it, before the clock resumes and the
            // command reads it.
            QFile file(in.path);
            if (!file.open(QIODevice::WriteOnly) || file.write(in.bytes) != in.bytes.size())
                std::abort();
        }
        state.ResumeTiming();
        cli::Streams streams{stdin, cli::OutputStream(input().null), cli::OutputStream(stderr)};
        if (cli::run(arguments, streams) != 0)
            state.SkipWithError("the command failed");
    }
    state.counters["fields"] = kApplyFields;
}

// Filled by Recorder and read by main for the tables, under the registered names. The "write: "
// cases keep wall time here, not CPU time.
std::map<std::string, double> &cpuTimes()
{
    static std::map<std::string, double> times;
    return times;
}

// Keeps the fastest CPU time of each case for the table.
class Recorder : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Repetitions also produce aggregate rows such as the mean and median, which must not
            // compete for the fastest time.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // rfind with position 0 can match only at the start, so this is a prefix test.
            const double t = run.run_name.function_name.rfind("write: ", 0) == 0 ? run.GetAdjustedRealTime()
                                                                                 : run.GetAdjustedCPUTime();
            // emplace leaves an existing entry alone, and the next test then lowers it: 12.0, 11.5
            // and 11.8 ms leave 11.5.
            auto [at, fresh] = cpuTimes().emplace(run.run_name.function_name, t);
            if (!fresh && t < at->second)
                at->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The input alone, for timing whole processes.
    if (argc == 3 && std::string(argv[1]) == "--write-input") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QByteArray bytes = fileOf(kFields);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
    }
    // Each name is both the registered name and the key for the table, and "list" is looked up by
    // that text as the base of the ratios.
    const struct { const char *name; QStringList arguments; } cases[] = {
        {"list", {QStringLiteral("list"), QStringLiteral("main")}},
        {"list --format json", {QStringLiteral("list"), QStringLiteral("main"), QStringLiteral("--format"), QStringLiteral("json")}},
        {"list --format csv", {QStringLiteral("list"), QStringLiteral("main"), QStringLiteral("--format"), QStringLiteral("csv")}},
        {"export", {QStringLiteral("export"), QStringLiteral("main")}},
    };
    for (const auto &c : cases) {
        // The lambda keeps its own copy of the arguments and passes a fresh one to each run, since
        // runCommand inserts into it.
        benchmark::RegisterBenchmark(c.name, [arguments = c.arguments](benchmark::State &state) { runCommand(state, arguments); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(9);
    }
    // The "write: " prefix matters twice: Recorder picks wall time by it, and the table cuts it
    // off.
    const struct { const char *name; QStringList arguments; } writes[] = {
        {"write: edit", {QStringLiteral("edit"), QStringLiteral("FILE"), QStringLiteral("main"), QStringLiteral("50000"),
                         QStringLiteral("--name"), QStringLiteral("x")}},
        {"write: apply of 1,000 changes", {QStringLiteral("apply"), QStringLiteral("FILE"), QStringLiteral("CHANGES")}},
    };
    for (const auto &c : writes) {
        benchmark::RegisterBenchmark(c.name, [arguments = c.arguments](benchmark::State &state) { runWrite(state, arguments); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(9);
    }
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // A case left out by a benchmark filter reads as 0 here, and the ratios then print as 0.00
    // instead of dividing by zero.
    const double list = cpuTimes()["list"];
    std::printf("\n| command, %d fields a section | CPU time, fastest of 9 | x list |\n|---|---:|---:|\n", kFields);
    for (const auto &c : cases) {
        const double t = cpuTimes()[c.name];
        // With list at 20 ms, a case of 30 ms prints 1.50.
        std::printf("| `%s` | %.1f ms | %.2f |\n", c.name, t, list > 0 ? t / list : 0.0);
    }
    const double edit = cpuTimes()["write: edit"];
    std::printf("\n| write, %d fields in the main form | wall time, fastest of 9 | x edit |\n|---|---:|---:|\n", kApplyFields);
    for (const auto &c : writes) {
        const double t = cpuTimes()[c.name];
        // Skips the seven characters of "write: ", so the row shows just "edit".
        std::printf("| `%s` | %.1f ms | %.2f |\n", c.name + 7, t, edit > 0 ? t / edit : 0.0);
    }
    return 0;
}
