// Each step of replacing Config.xml fails in turn, through the fault seam and for real: a
// read-only folder, a full file system, an immutable file, a rename the file system refuses, a
// folder in the place of Config.xml and, on Windows, a file held open or marked read-only.
// Whatever fails, the old Config.xml keeps its bytes, no temporary file is left, and the failure
// is reported.

#include "clirun.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "savefault.h"
#include "testutil.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

Q_DECLARE_METATYPE(orvanta::test::Fault)

namespace {
enum class Via { Core, Cli };
}
Q_DECLARE_METATYPE(Via)

class TestSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void failedSave_data();
    void failedSave();
};

void TestSaveFaults::initTestCase()
{
    enterPrivateMountNamespace(); // without it the mounts are made, and undone, in the machine's
}

void TestSaveFaults::cleanup()
{
    setSaveFaultInjector({});
}

void TestSaveFaults::failedSave_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Via>("via");
    QTest::addColumn<int>("failedStep");

    const struct { const char *name; Fault fault; SaveStep step; bool cli; } faults[] = {
        {"lock injected", Fault::InjectedLock, SaveStep::Lock, false},
        {"create injected", Fault::InjectedCreate, SaveStep::Create, false},
        {"write injected", Fault::InjectedWrite, SaveStep::Write, false},
        {"flush injected", Fault::InjectedFlush, SaveStep::Flush, false},
        {"commit injected", Fault::InjectedCommit, SaveStep::Commit, false},
        {"read-only folder", Fault::ReadOnlyFolder, SaveStep::Lock, true},
        {"full file system", Fault::FullFileSystem, SaveStep::Flush, true},
        {"full file system, large text", Fault::FullFileSystemLargeText, SaveStep::Write, true},
        {"immutable Config.xml", Fault::ImmutableFile, SaveStep::Create, true},
        {"rename refused", Fault::RenameRefused, SaveStep::Commit, true},
        {"Config.xml is a folder", Fault::FolderAsTarget, SaveStep::Create, true},
        {"held open without sharing", Fault::HeldOpen, SaveStep::Commit, true},
        {"read-only attribute", Fault::ReadOnlyAttribute, SaveStep::Create, true},
    };
    for (const auto &f : faults) {
        QTest::addRow("%s, save", f.name) << f.fault << Via::Core << int(f.step);
        if (f.cli)
            QTest::addRow("%s, orvanta-cli", f.name) << f.fault << Via::Cli << int(f.step);
    }
}

// The save reads Config.xml and replaces it, as after reopening the file the last save wrote.
void TestSaveFaults::failedSave()
{
    QFETCH(Fault, fault);
    QFETCH(Via, via);
    QFETCH(int, failedStep);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(folder));
    const QString config = folder + QStringLiteral("/Config.xml");
    const QByteArray old = fault == Fault::FullFileSystemLargeText ? largeConfiguration() : exampleFile();
    FaultyFolder faulty;
    switch (faulty.arrange(fault, base.path(), folder, old)) {
    case FaultyFolder::Arranged: break;
    case FaultyFolder::Refused: QSKIP(qPrintable(faulty.message()));
    case FaultyFolder::Broken: QFAIL(qPrintable(faulty.message()));
    }

    DictFieldRow added;
    added.dataCode = "Text9";
    added.name = cp("Новое");
    added.dictionary = cp("Да");
    SectionRows rows = ConfigurationFile::fromBytes(old).listedFields(Section::MainForm);
    rows.append(added);

    if (via == Via::Core) {
        // Notes the steps reached; the last one is the one that failed.
        QVector<SaveStep> reached;
        setSaveFaultInjector([fault, failedStep, &reached](SaveStep step) {
            reached.append(step);
            return isInjected(fault) && int(step) == failedStep;
        });
        const auto save = [&] {
            const SaveResult result = saveConfiguration(Section::MainForm, rows, config, config);
            return result.saved || result.errorString.isEmpty() || reached.isEmpty() ? 0 : 1 + int(reached.last());
        };
        const int outcome = faulty.asNobody() ? runAsNobody(save) : save();
        QVERIFY2(outcome != 255, "could not act as an unprivileged user");
        QCOMPARE(outcome, 1 + failedStep);
    } else {
        if (faulty.asNobody() && QStandardPaths::findExecutable(nobodyWrapper().value(0)).isEmpty())
            QSKIP("the fault here needs orvanta-cli run as another user, and setpriv is missing");
        // Where the fault keeps Config.xml from being read, the fields come from a copy beside it.
        QString source = QStringLiteral("Config.xml");
        if (fault == Fault::FolderAsTarget || fault == Fault::HeldOpen) {
            source = base.filePath(QStringLiteral("source.xml"));
            QVERIFY(writeAll(source, old));
        }
        const CliRun run = runCli(folder, {QStringLiteral("add"), source, QStringLiteral("main"),
                                           QStringLiteral("Text9"), QString::fromUtf8("Новое"), QString::fromUtf8("Да"),
                                           QStringLiteral("-o"), QStringLiteral("Config.xml")},
                                  120000, 0, faulty.asNobody() ? nobodyWrapper() : QStringList());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("orvanta-cli: Couldn't create the file! (" + QFile::encodeName(config)), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }
    QCOMPARE(folderEntries(folder), faulty.entries());

    // Once the cause is gone (a file held open can be read again), the old bytes are there and
    // the same rows save.
    faulty.lift();
    QCOMPARE(readAll(config), old);
    setSaveFaultInjector({});
    const SaveResult again = saveConfiguration(Section::MainForm, rows, config, config);
    QVERIFY2(again.saved, qPrintable(again.errorString));
    QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rows);
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("Config.xml")});
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
