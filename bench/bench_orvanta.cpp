// Reading each section, each save and opening the Main form editor, at 1,000 to 1,000,000 fields
// per section, each against the floor: pugixml's own parse of the same bytes and a walk over the
// section's value elements. Every case's peak memory is measured once, in a fresh process of this
// program that loads its input and then runs the case once. The table printed at the end gives
// time and peak as ratios to the floor of the same section and size.

#include "changeapplication.h"
#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "private/saveconfiguration.h"
#include "peakmemory.h"
#include "savesession.h"
#include "sections.h"

#ifdef ORVANTA_BENCH_EDITOR
#include "sectioneditor.h"
#include "sectionrowmodel.h"
#include "sectionwindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orvanta;

namespace {

constexpr int kFieldCounts[] = {1000, 10000, 100000, 1000000};

enum class Kind { Floor, Rewrite, Read, Check, Save, Resave, Edit, Apply, Editor };

constexpr struct { Kind kind; const char *name; } kKinds[] = {
    {Kind::Floor, "floor"}, {Kind::Rewrite, "rewrite"}, {Kind::Read, "read"}, {Kind::Check, "check"},
    {Kind::Save, "save"}, {Kind::Resave, "resave"}, {Kind::Edit, "edit"}, {Kind::Apply, "apply"},
    {Kind::Editor, "editor"},
};

// apply's steps on the fields of a section whose codes repeat: of every field in `fields / steps`
// (every one when there are fewer), a third removed, a third renamed and a third with a field
// added behind it after the first field of that field's code, as diff tells a change of a master
// pair.
QVector<FieldChange> applySteps(const SectionRows &rows, int steps)
{
    QVector<FieldChange> changes;
    const qsizetype every = qMax<qsizetype>(1, rows.size() / steps);
    for (qsizetype f = every - 1, step = 0; f < rows.size() && step < steps; f += every, ++step) {
        FieldChange change;
        change.field = rows.at(f);
        change.row = f + 1;
        switch (step % 3) {
        case 0: change.kind = FieldChange::Removed; break;
        case 1:
            change.kind = FieldChange::Changed;
            change.old = rows.at(f);
            change.field.name = "Other " + QByteArray::number(f);
            break;
        default:
            // A code of its own: an added field whose code stands already is a conflict.
            change.kind = FieldChange::Added;
            change.field.dataCode = "Added" + QByteArray::number(f);
            change.after = rows.at(f).dataCode;
            break;
        }
        changes.append(change);
    }
    return changes;
}
constexpr struct { Section section; const char *name; } kSectionNames[] = {
    {Section::Journal, "journal"}, {Section::MainForm, "main"}, {Section::Additional, "additional"},
};

struct Case
{
    Kind kind;
    Section section;
    int fields;

    std::string kindName() const
    {
        return std::find_if(std::begin(kKinds), std::end(kKinds), [&](auto &k) { return k.kind == kind; })->name;
    }
    std::string sectionName() const
    {
        return std::find_if(std::begin(kSectionNames), std::end(kSectionNames),
                            [&](auto &s) { return s.section == section; })->name;
    }
    std::string family() const { return kindName() + '/' + sectionName(); }
};

// A configuration file whose three sections hold `fields` fields each, in the layout the save
// writes; the names are Cyrillic, as in the files Brisvane uses.
QByteArray configurationOf(int fields)
{
    QByteArray text;
    text.reserve(qsizetype(fields) * 180 + 256);
    text.append("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov");
    for (const SectionFormat &format : kSectionFormats) {
        text.append('<').append(format.element).append(">\r\n");
        qint64 p = 1;
        const auto value = [&](const QByteArray &data) {
            const QByteArray name = 'P' + QByteArray::number(p++);
            text.append('<').append(name).append('>').append(data).append("</").append(name).append(">\r\n");
        };
        if (format.hasMarker)
            value(kMarker.toByteArray());
        for (int f = 0; f < fields; ++f) {
            value("Text" + QByteArray::number(f % 10 + 1));
            value("\xcd\xe0\xe8\xec\xe5\xed\xee\xe2\xe0\xed\xe8\xe5 " + QByteArray::number(f));
            if (format.valuesPerField > 2)
                value(f % 2 ? "\xc4\xe0" : "\xcd\xe5\xf2");
        }
        text.append("</").append(format.element).append(">\r\n");
    }
    text.append("</ZIRErire>\r\n");
    return text;
}

// Where the inputs are: a temporary folder of the run, handed to the processes that measure peaks.
QString &inputFolder()
{
    static QString folder;
    return folder;
}

bool writeInput(int fields, const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(configurationOf(fields)) >= 0 && file.flush();
}

// The input file of a size, written once per run.
QString inputPath(int fields)
{
    const QString path = QDir(inputFolder()).filePath(QStringLiteral("fields-%1.xml").arg(fields));
    if (!QFile::exists(path) && !writeInput(fields, path))
        qFatal("cannot write the benchmark input %s", qPrintable(path));
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The folder's own flush after a rename, as a durable save makes it; a system without folders to
// open (Windows) has nothing of the kind to do.
bool syncFolderOf(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int directory = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return directory >= 0 && ::fsync(directory) == 0 && ::close(directory) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

size_t floorWalk(const QByteArray &bytes, Section section)
{
    pugi::xml_document document;
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size())))
        return 0;
    const QByteArray element = sectionFormat(section).element.toByteArray();
    size_t walked = 0;
    for (pugi::xml_node value = document.document_element().child(element.constData()).first_child(); value;
         value = value.next_sibling()) {
        walked += std::strlen(value.name()) + std::strlen(value.child_value());
    }
    return walked;
}

#ifdef ORVANTA_BENCH_EDITOR
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// Until the list holds every row and has painted once.
bool openEditor(const QString &path, int rows)
{
    std::unique_ptr<SectionEditor> editor(sectionWindow(Section::MainForm).createEditor(nullptr));
    editor->setFilePath(path);
    auto *list = editor->findChild<QAbstractItemView *>(QStringLiteral("fieldList"));
    PaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    editor->show();
    QElapsedTimer waited;
    waited.start();
    while (!watch.painted || list->model()->rowCount() != rows) {
        if (waited.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}
#endif

#ifdef ORVANTA_BENCH_EDITOR
// Moving one field in a list of `fields`, as Ctrl+Down does: the first row to the second and
// back, and the last to the one before it and back, through a view of the model as the editor's.
void moveField(benchmark::State &state)
{
    const int fields = int(state.range(0));
    SectionRowModel model(sectionWindow(Section::MainForm).columnTitles());
    SectionRows rows(fields);
    for (int i = 0; i < fields; ++i) {
        rows[i].dataCode = "Text" + QByteArray::number(i);
        rows[i].name = "n";
    }
    model.setFields(std::move(rows));
    QTableView view;
    view.setModel(&model);
    for (auto _ : state) {
        model.moveField(0, 1);
        model.moveField(1, 0);
        model.moveField(fields - 1, fields - 2);
        model.moveField(fields - 2, fields - 1);
    }
}
#endif

// What a case needs before it runs, outside what is measured: the bytes, and for a save the
// section's rows as its editor holds them and a folder to write into.
class Prepared
{
public:
    explicit Prepared(const Case &c) : m_case(c), m_path(inputPath(c.fields))
    {
        if (c.kind == Kind::Floor || c.kind == Kind::Read || c.kind == Kind::Check)
            m_bytes = readAll(m_path);
        if (c.kind == Kind::Apply) {
            m_rows = ConfigurationFile::load(m_path).listedFields(c.section);
            m_changes = applySteps(m_rows, 10000);
        }
        if (c.kind == Kind::Save) {
            m_rows = ConfigurationFile::load(m_path).listedFields(c.section);
            m_target = m_folder.filePath(QString::fromLatin1(kConfigurationFileName));
        }
        // These write the file they read, as orvanta-cli does: a copy of the input of their own.
        if (c.kind == Kind::Rewrite || c.kind == Kind::Resave || c.kind == Kind::Edit) {
            m_target = m_folder.filePath(QString::fromLatin1(kConfigurationFileName));
            if (!QFile::copy(m_path, m_target))
                qFatal("cannot copy the benchmark input to %s", qPrintable(m_target));
        }
    }

    // False when the case did not do its work.
    bool run() const
    {
        switch (m_case.kind) {
        case Kind::Floor:
            return benchmark::DoNotOptimize(floorWalk(m_bytes, m_case.section)), true;
        case Kind::Read: {
            const SectionRows rows = ConfigurationFile::fromBytes(m_bytes).listedFields(m_case.section);
            return rows.size() == m_case.fields;
        }
        case Kind::Check: {
            const ConfigurationFile file = ConfigurationFile::fromBytes(m_bytes);
            return checkConfiguration(m_bytes, file).isEmpty();
        }
        case Kind::Rewrite: {
            // The floor of a durable rewrite: read the file, write a temporary file, flush it to
            // disk and rename it over the file (QSaveFile's commit), then flush the folder so
            // that the rename is on the disk too.
            const QByteArray bytes = readAll(m_target);
            QSaveFile file(m_target);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()
                    && syncFolderOf(m_target);
        }
        case Kind::Apply: {
            QVector<ChangeConflict> conflicts;
            bool changed = false;
            const SectionRows rows = applyChanges(m_rows, m_changes, &conflicts, &changed);
            return changed && conflicts.isEmpty() && !rows.isEmpty();
        }
        case Kind::Save:
            return bool(saveConfiguration(m_case.section, m_rows, m_path, m_target));
        case Kind::Resave:
        case Kind::Edit:
            return cliSave();
        case Kind::Editor:
#ifdef ORVANTA_BENCH_EDITOR
            return openEditor(m_path, m_case.fields);
#else
            return false;
#endif
        }
        return false;
    }

private:
    // What orvanta-cli's resave and edit do: the session locks, reads, lists the section and
    // commits it, unchanged or with the name of its fifth row changed (to one of two, so that
    // every run changes the file), finding what it would lose in the same build.
    bool cliSave() const
    {
        SaveSession session(m_target);
        if (!session.lock() || !session.read(m_target))
            return false;
        SectionRows rows = session.listed(m_case.section);
        if (m_case.kind == Kind::Edit && rows.size() > 4)
            rows[4].name = (m_edits++ % 2) ? QByteArray("Changed") : QByteArray("Other");
        const SaveResult &result = session.commit(m_case.section, rows, [](const QVector<CheckFinding> &) { return false; });
        return result.saved && result.changed == (m_case.kind == Kind::Edit);
    }

    Case m_case;
    mutable int m_edits = 0;
    QString m_path;
    QByteArray m_bytes;
    SectionRows m_rows;
    QVector<FieldChange> m_changes;
    QTemporaryDir m_folder;
    QString m_target;
};

constexpr char kPeakOption[] = "--peak-of";

// The peak in bytes above what the process held once its input was loaded, from a fresh process;
// -1 where it cannot be measured.
qint64 measurePeak(const Case &c)
{
    static std::map<std::string, qint64> measured;
    const std::string key = c.family() + '/' + std::to_string(c.fields);
    if (const auto known = measured.find(key); known != measured.end())
        return known->second;
    qint64 peak = -1;
    if (bench::peakResidentBytes() >= 0) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kPeakOption), QString::fromStdString(c.kindName()),
                     QString::fromStdString(c.sectionName()), QString::number(c.fields), inputFolder()});
        if (child.waitForFinished(-1) && child.exitCode() == 0)
            peak = child.readAllStandardOutput().trimmed().toLongLong();
    }
    measured[key] = peak;
    return peak;
}

void runCase(benchmark::State &state, Case c)
{
    c.fields = int(state.range(0));
    const Prepared prepared(c);
    // Once untimed, so that no case pays for the allocator settling after the one before it.
    if (!prepared.run()) {
        state.SkipWithError("the case did not do its work");
        return;
    }
    for (auto _ : state) {
        // Free blocks that an earlier case left below one still held would make this one faster.
        state.PauseTiming();
        bench::releaseFreeMemory();
        state.ResumeTiming();
        if (!prepared.run()) {
            state.SkipWithError("the case did not do its work");
            break;
        }
    }
    state.SetComplexityN(c.fields);
    if (const qint64 peak = measurePeak(c); peak >= 0)
        state.counters["peak_MiB"] = double(peak) / (1024 * 1024);
}

// The child process of measurePeak.
int peakOf(const QStringList &arguments)
{
    std::optional<Case> c;
    for (const auto &k : kKinds) {
        for (const auto &s : kSectionNames) {
            if (arguments.value(0) == QLatin1String(k.name) && arguments.value(1) == QLatin1String(s.name))
                c = Case{k.kind, s.section, arguments.value(2).toInt()};
        }
    }
    if (!c)
        return 2;
    inputFolder() = arguments.value(3);
    const Prepared prepared(*c);
    if (!bench::resetPeakResidentBytes())
        return 1;
    const qint64 before = bench::residentBytes();
    if (!prepared.run())
        return 1;
    std::printf("%lld\n", static_cast<long long>(bench::peakResidentBytes() - before));
    return 0;
}

// Prints what every case cost against the floor of its section and size, as a table in Markdown.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The fastest of the repetitions where there are several, else the one run: other work on
        // the machine only ever adds time.
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !fastest)
                continue;
            Result &result = m_results[run.run_name.function_name][std::stoi(run.run_name.args)];
            if (result.fastest && !fastest)
                continue;
            result.fastest = fastest;
            result.seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (const auto peak = run.counters.find("peak_MiB"); peak != run.counters.end())
                result.peakMiB = peak->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::FILE *out = stdout;
        std::fflush(out);
        std::fprintf(out, "\n| case | fields | time | x floor | x rewrite | x time at a tenth of the fields | peak MiB | x floor peak |\n");
        std::fprintf(out, "|---|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const auto &s : kSectionNames) {
            for (const auto &k : kKinds) {
                const std::string family = std::string(k.name) + '/' + s.name;
                const auto found = m_results.find(family);
                if (found == m_results.end())
                    continue;
                const auto &floor = m_results[std::string("floor/") + s.name];
                const auto &rewrite = m_results[std::string("rewrite/") + s.name];
                for (const auto &[fields, result] : found->second) {
                    const auto floorOf = floor.find(fields);
                    const auto rewriteOf = rewrite.find(fields);
                    const auto tenth = found->second.find(fields / 10);
                    std::fprintf(out, "| %s | %d | %s | %s | %s | %s | %s | %s |\n", family.c_str(), fields,
                                 duration(result.seconds).c_str(),
                                 floorOf != floor.end() ? ratio(result.seconds, floorOf->second.seconds).c_str() : "",
                                 rewriteOf != rewrite.end() ? ratio(result.seconds, rewriteOf->second.seconds).c_str() : "",
                                 tenth != found->second.end() ? ratio(result.seconds, tenth->second.seconds).c_str() : "",
                                 result.peakMiB >= 0 ? number(result.peakMiB, 1).c_str() : "",
                                 floorOf != floor.end() && result.peakMiB >= 0 && floorOf->second.peakMiB > 0
                                     ? ratio(result.peakMiB, floorOf->second.peakMiB).c_str()
                                     : "");
                }
            }
        }
        std::fflush(out);
    }

private:
    struct Result
    {
        bool fastest = false;
        double seconds = 0;
        double peakMiB = -1;
    };

    static std::string number(double value, int decimals)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }
    static std::string ratio(double value, double floor) { return floor > 0 ? number(value / floor, 2) : ""; }
    static std::string duration(double seconds)
    {
        return seconds >= 1 ? number(seconds, 2) + " s" : number(seconds * 1000, seconds >= 0.01 ? 1 : 3) + " ms";
    }

    std::map<std::string, std::map<int, Result>> m_results;
};

void registerCases()
{
#ifdef ORVANTA_BENCH_EDITOR
    auto *move = benchmark::RegisterBenchmark("move/main", moveField);
    for (const int fields : kFieldCounts)
        move->Arg(fields);
    move->Unit(benchmark::kMicrosecond);
#endif
    for (const auto &s : kSectionNames) {
        for (const auto &k : kKinds) {
#ifndef ORVANTA_BENCH_EDITOR
            if (k.kind == Kind::Editor)
                continue;
#endif
            if ((k.kind == Kind::Editor || k.kind == Kind::Apply) && s.section != Section::MainForm)
                continue;
            const Case c{k.kind, s.section, 0};
            auto *benchmark = benchmark::RegisterBenchmark(c.family().c_str(), runCase, c);
            for (const int fields : kFieldCounts)
                benchmark->Arg(fields);
            benchmark->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly();
            benchmark->ComputeStatistics("min", [](const std::vector<double> &v) {
                return *std::min_element(v.begin(), v.end());
            });
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
#ifdef ORVANTA_BENCH_EDITOR
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    bench::fixAllocatorThresholds();
    if (argc > 1 && std::strcmp(argv[1], kPeakOption) == 0)
        return peakOf(QCoreApplication::arguments().mid(2));
    if (argc == 4 && std::strcmp(argv[1], "--write-input") == 0)
        return writeInput(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;

    QTemporaryDir inputs;
    inputFolder() = inputs.path();
    registerCases();
    // Repetitions of all cases in random order, so that a slow spell of this machine falls on
    // the floor as often as on the cases compared with it.
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
