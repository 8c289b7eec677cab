/*
 * Times two operations on a configuration held in memory: reading the bytes and listing the main
 * form, and building a text for the journal that carries the main form along. Both take their
 * input from configurationOf() before the timed loop starts. Each reports its field count, from
 * which the library fits how the time grows.
 */
#include "configurationfile.h"
#include "configurationsave.h"

#include <benchmark/benchmark.h>

using namespace orvanta;

namespace {

// A Main form section of `fields` fields, the other two small.
QByteArray configurationOf(int fields)
{
    SectionRows rows;
    rows.reserve(fields);
    for (int f = 0; f < fields; ++f) {
        DictFieldRow row;
        row.dataCode = "Text" + QByteArray::number(f % 10 + 1);
        row.name = "\xcd\xe0\xe8\xec\xe5\xed\xee\xe2\xe0\xed\xe8\xe5 " + QByteArray::number(f);
        row.dictionary = f % 2 ? "\xc4\xe0" : "\xcd\xe5\xf2";
        rows.append(row);
    }
    return buildConfiguration(Section::MainForm, rows, ConfigurationFile::fromBytes(QByteArray()));
}

void BM_ListSection(benchmark::State &state)
{
    const QByteArray bytes = configurationOf(int(state.range(0)));
    for (auto _ : state) {
        const SectionRows rows = ConfigurationFile::fromBytes(bytes).listedFields(Section::MainForm);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.SetComplexityN(state.range(0));
}
// The sizes are 200, the powers of ten from 1,000 to 100,000, and 200,000.
BENCHMARK(BM_ListSection)->RangeMultiplier(10)->Range(200, 200000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SaveCarryingSection(benchmark::State &state)
{
    const ConfigurationFile source = ConfigurationFile::fromBytes(configurationOf(int(state.range(0))));
    for (auto _ : state) {
        // The journal gets no rows, so the time goes into carrying the large section over.
        const QByteArray text = buildConfiguration(Section::Journal, {}, source);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveCarryingSection)->RangeMultiplier(10)->Range(200, 200000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
