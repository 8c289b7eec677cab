// Deleting every row of a section in the editor, and undoing it, against the floor of one
// removeRows() of every row of the same model, at 100,000 and 1,000,000 fields. Each case runs
// on the editor's own list (a ReportView with its hidden row header, on screen offscreen) over a
// section document, as Ctrl+A, Delete and Ctrl+Z do; the table printed at the end gives each
// case's time as a ratio to the floor of the same size.

#include "fieldcommands.h"
#include "reportview.h"
#include "sectiondocument.h"
#include "sectionrowmodel.h"

#include <QApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace orvanta;

namespace {

constexpr int kFieldCounts[] = {100000, 1000000};

SectionRows rowsOf(int fields)
{
    SectionRows rows(fields);
    for (int i = 0; i < fields; ++i) {
        rows[i].dataCode = "Text" + QByteArray::number(i % 10 + 1);
        rows[i].name = "Поле " + QByteArray::number(i);
        rows[i].dictionary = "Нет";
    }
    return rows;
}

enum class Kind { Floor, Delete, Undo };

// The editor's list over a Main form document holding `fields` rows, every one selected.
class Listed
{
public:
    explicit Listed(int fields) : m_rows(rowsOf(fields)), m_document(Section::MainForm)
    {
        m_view.setModel(m_document.model());
        m_view.resize(600, 400);
        m_view.show();
        QApplication::processEvents();
    }

    // Untimed: the rows as read, every one selected, an empty history.
    void reset()
    {
        m_document.undoStack()->clear();
        m_document.model()->setFields(m_rows);
        m_view.selectAll();
    }

    bool run(Kind kind)
    {
        SectionRowModel *model = m_document.model();
        switch (kind) {
        case Kind::Floor:
            return model->removeRows(0, model->rowCount());
        case Kind::Delete:
            // What Delete does once the question is answered.
            m_document.undoStack()->push(new DeleteFieldsCommand(model, m_view.selectedRowNumbers()));
            return model->rowCount() == 0;
        case Kind::Undo:
            m_document.undoStack()->undo();
            return model->rowCount() == m_rows.size();
        }
        return false;
    }

private:
    SectionRows m_rows;
    SectionDocument m_document;
    ReportView m_view;
};

void runCase(benchmark::State &state, Kind kind)
{
    Listed listed(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        listed.reset();
        if (kind == Kind::Undo && !listed.run(Kind::Delete)) {
            state.SkipWithError("the delete before the undo did not do its work");
            break;
        }
        state.ResumeTiming();
        if (!listed.run(kind)) {
            state.SkipWithError("the case did not do its work");
            break;
        }
        // The list paints what is left, as it does on screen after the step.
        QApplication::processEvents();
    }
}

// Prints each case against the floor of its size, as a table in Markdown.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "min")
                continue;
            m_seconds[run.run_name.function_name][std::stoi(run.run_name.args)] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n| case | fields | time | x one removeRows |\n|---|---:|---:|---:|\n");
        for (const char *name : {"removeRows", "delete", "undo"}) {
            for (const auto &[fields, seconds] : m_seconds[name]) {
                const double floor = m_seconds["removeRows"][fields];
                std::printf("| %s | %d | %.1f ms | %s |\n", name, fields, seconds * 1000,
                            floor > 0 ? std::to_string(seconds / floor).substr(0, 4).c_str() : "");
            }
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::map<int, double>> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const auto &[name, kind] : {std::pair{"removeRows", Kind::Floor}, std::pair{"delete", Kind::Delete},
                                     std::pair{"undo", Kind::Undo}}) {
        auto *benchmark = benchmark::RegisterBenchmark(name, runCase, kind);
        for (const int fields : kFieldCounts)
            benchmark->Arg(fields);
        benchmark->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly();
        benchmark->ComputeStatistics("min", [](const std::vector<double> &v) {
            return *std::min_element(v.begin(), v.end());
        });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
