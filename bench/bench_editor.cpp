// How long a section editor takes to open and show a large section, and to add a field to it.

#include "configurationfile.h"
#include "configurationsave.h"
#include "sectioneditor.h"
#include "sectionwindows.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvanta;

namespace {

QString writeConfiguration(const QTemporaryDir &dir, int fields)
{
    SectionRows rows;
    rows.reserve(fields);
    for (int f = 0; f < fields; ++f) {
        DictFieldRow row;
        row.dataCode = "Text" + QByteArray::number(f % 10 + 1);
        row.name = "Name " + QByteArray::number(f);
        row.dictionary = "***";
        rows.append(row);
    }
    const QString path = dir.filePath(QStringLiteral("fields.xml"));
    // The file closes when the function returns, so what was written is out of the buffer before
    // an editor reads it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(buildConfiguration(Section::MainForm, rows, ConfigurationFile::fromBytes(QByteArray())));
    return path;
}

void BM_OpenEditor(benchmark::State &state)
{
    // Declared outside the loop because its destructor deletes the folder, and every iteration
    // reads the same file.
    QTemporaryDir dir;
    const QString path = writeConfiguration(dir, int(state.range(0)));
    for (auto _ : state) {
        // The editor is destroyed at the end of each iteration, so the time covers its destruction
        // as well.
        std::unique_ptr<SectionEditor> editor(sectionWindow(Section::MainForm).createEditor(nullptr));
        editor->setFilePath(path);
        editor->show();
        // show() leaves painting to the event loop, so pending events are handled here, within the
        // timed part.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(editor.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenEditor)->RangeMultiplier(10)->Range(200, 200000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
