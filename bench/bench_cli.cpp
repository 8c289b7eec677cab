// orvanta-cli's output formats against its plain listing: list (TSV), list --format json,
// list --format csv and export, each a whole command run in this process (reading the file,
// writing the text to /dev/null), on a file of 200,000 fields in each section. The table at the
// end gives each as a ratio to list: the fastest of nine repetitions, CPU time. `--write-input FILE`
// writes the input, for timing whole processes.

#include "commandline.h"
#include "configurationfile.h"
#include "configurationsave.h"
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
        DictFieldRow row;
        row.dataCode = "Text" + QByteArray::number(i % 10 + 1);
        row.name = toCp1251(QStringLiteral("Поле номер %1").arg(i));
        row.dictionary = toCp1251(i % 2 ? QStringLiteral("Да") : QStringLiteral("Нет"));
        rows.append(row);
    }
    QByteArray text = buildConfiguration(Section::Journal, rows, ConfigurationFile::fromBytes({}));
    text = buildConfiguration(Section::MainForm, rows, ConfigurationFile::fromBytes(text));
    return buildConfiguration(Section::Additional, rows, ConfigurationFile::fromBytes(text));
}

struct Input
{
    QTemporaryDir dir;
    QString path;
    FILE *null = nullptr;
};

Input &input()
{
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

void runCommand(benchmark::State &state, QStringList arguments)
{
    Input &in = input();
    arguments.insert(0, QStringLiteral("orvanta-cli"));
    arguments.insert(2, in.path);
    for (auto _ : state) {
        cli::Streams streams{stdin, cli::OutputStream(in.null), cli::OutputStream(stderr)};
        if (cli::run(arguments, streams) != 0)
            state.SkipWithError("the command failed");
    }
    state.counters["fields"] = kFields;
}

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
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double t = run.GetAdjustedCPUTime();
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
    const struct { const char *name; QStringList arguments; } cases[] = {
        {"list", {QStringLiteral("list"), QStringLiteral("main")}},
        {"list --format json", {QStringLiteral("list"), QStringLiteral("main"), QStringLiteral("--format"), QStringLiteral("json")}},
        {"list --format csv", {QStringLiteral("list"), QStringLiteral("main"), QStringLiteral("--format"), QStringLiteral("csv")}},
        {"export", {QStringLiteral("export"), QStringLiteral("main")}},
    };
    for (const auto &c : cases) {
        benchmark::RegisterBenchmark(c.name, [arguments = c.arguments](benchmark::State &state) { runCommand(state, arguments); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(9);
    }
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const double list = cpuTimes()["list"];
    std::printf("\n| command, %d fields a section | CPU time, fastest of 9 | x list |\n|---|---:|---:|\n", kFields);
    for (const auto &c : cases) {
        const double t = cpuTimes()[c.name];
        std::printf("| `%s` | %.1f ms | %.2f |\n", c.name, t, list > 0 ? t / list : 0.0);
    }
    return 0;
}
