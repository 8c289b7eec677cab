// Each step of replacing Config.xml fails in turn, through the fault seam and for real: a
// read-only folder, a full file system, an immutable file, a rename the file system refuses, a
// folder in the place of Config.xml and, on Windows, a file held open or marked read-only.
// Whatever fails, the old Config.xml keeps its bytes, no temporary file is left, and the failure
// is reported with the absolute path and the system's reason. The system's answers at each call
// of the commit (an input/output error, a full disk, a write cut short) are told as the system
// tells them, and a save killed at any moment leaves nothing the next save does not remove.

#include "clirun.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "filereplacement.h"
#include "private/saveconfiguration.h"
#include "savefault.h"
#include "testutil.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

Q_DECLARE_METATYPE(orvanta::test::Fault)
Q_DECLARE_METATYPE(orvanta::FailureKind)

namespace {
enum class Via { Core, Cli };
}
Q_DECLARE_METATYPE(Via)

class TestSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedSave_data();
    void failedSave();
    void systemAnswers_data();
    void systemAnswers();
    void killedSave_data();
    void killedSave();
    void cliUnderSystemFaults_data();
    void cliUnderSystemFaults();
};

void TestSaveFaults::initTestCase()
{
    enterPrivateMountNamespace(); // without it the mounts are made, and undone, in the machine's
}

void TestSaveFaults::failedSave_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Via>("via");
    QTest::addColumn<int>("failedStep");
    QTest::addColumn<QString>("reason"); // what the reason says; empty: any the system gives
    QTest::addColumn<FailureKind>("failure"); // its kind, for the windows' words
    QTest::addColumn<FailureKind>("orFailure"); // where the system makes the fault another way

    // A target that no save may replace is refused with the lock, before anything is made. A
    // read-only folder is a read-only mount for root, a folder without rights for others.
    using K = FailureKind;
    const struct { const char *name; Fault fault; SaveStep step; bool cli; const char *reason; K failure;
                   K orFailure = K::None; } faults[] = {
        {"lock injected", Fault::InjectedLock, SaveStep::Lock, false, "injected failure", K::Other},
        {"create injected", Fault::InjectedCreate, SaveStep::Create, false, "injected failure", K::Other},
        {"write injected", Fault::InjectedWrite, SaveStep::Write, false, "injected failure", K::Other},
        {"flush injected", Fault::InjectedFlush, SaveStep::Flush, false, "injected failure", K::Other},
        {"commit injected", Fault::InjectedCommit, SaveStep::Commit, false, "injected failure", K::Other},
        {"read-only folder", Fault::ReadOnlyFolder, SaveStep::Lock, true, "", K::NoRights, K::ReadOnly},
        {"full file system", Fault::FullFileSystem, SaveStep::Write, true, "No space left on device", K::DiskFull},
        {"full file system, large text", Fault::FullFileSystemLargeText, SaveStep::Write, true,
         "No space left on device", K::DiskFull},
        {"immutable Config.xml", Fault::ImmutableFile, SaveStep::Create, true, "", K::NoRights},
        {"rename refused", Fault::RenameRefused, SaveStep::Commit, true, "", K::NoRights},
        {"Config.xml is a folder", Fault::FolderAsTarget, SaveStep::Lock, true, "it is a folder, not a regular file",
         K::NotRegularFile},
        {"held open without sharing", Fault::HeldOpen, SaveStep::Commit, true, "", K::HeldOpen},
        // Read, but not to be replaced, which Windows may tell as a lack of rights.
        {"held open, sharing reading", Fault::HeldOpenSharingRead, SaveStep::Commit, true, "", K::HeldOpen},
        {"read-only attribute", Fault::ReadOnlyAttribute, SaveStep::Lock, true,
         "the file is read-only (its read-only attribute is set)", K::ReadOnly},
    };
    for (const auto &f : faults) {
        QTest::addRow("%s, save", f.name) << f.fault << Via::Core << int(f.step) << QString::fromLatin1(f.reason)
                                          << f.failure << f.orFailure;
        if (f.cli)
            QTest::addRow("%s, orvanta-cli", f.name) << f.fault << Via::Cli << int(f.step) << QString::fromLatin1(f.reason)
                                                     << f.failure << f.orFailure;
    }
}

// The save reads Config.xml and replaces it, as after reopening the file the last save wrote.
void TestSaveFaults::failedSave()
{
    QFETCH(Fault, fault);
    QFETCH(Via, via);
    QFETCH(int, failedStep);
    QFETCH(QString, reason);
    QFETCH(FailureKind, failure);
    QFETCH(FailureKind, orFailure);
    const auto expectedKind = [&](FailureKind kind) { return kind == failure || (orFailure != FailureKind::None && kind == orFailure); };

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

    FieldRow added;
    added.dataCode = "Text9";
    added.name = cp("Новое");
    added.dictionary = cp("Да");
    SectionRows rows = ConfigurationFile::fromBytes(old).listedFields(Section::MainForm);
    rows.append(added);
    // Where the fault keeps Config.xml from being read, the fields come from a copy beside it:
    // else the save would not replace a file it cannot read.
    QString source = config;
    if (fault == Fault::FolderAsTarget || fault == Fault::HeldOpen) {
        source = base.filePath(QStringLiteral("source.xml"));
        QVERIFY(writeAll(source, old));
    }

    if (via == Via::Core) {
        // Notes the steps reached; the last one is the one that failed.
        QVector<SaveStep> reached;
        SaveOptions options;
        options.faults = [fault, failedStep, &reached](SaveStep step) {
            reached.append(step);
            return isInjected(fault) && int(step) == failedStep;
        };
        SaveResult result;
        const auto save = [&] {
            result = saveConfiguration(Section::MainForm, rows, source, config, {}, options);
            return result.saved || result.errorString.isEmpty() || reached.isEmpty() ? 0 : 1 + int(reached.last());
        };
        if (faulty.asNobody()) {
            // The result stays in the child: there the reason is told as it stands.
            const int outcome = runAsNobody([&] {
                const int step = save();
                const bool told = result.targetPath == QFileInfo(config).absoluteFilePath()
                        && !result.errorString.contains(QStringLiteral("Unknown error"))
                        && result.errorString.contains(reason) && expectedKind(result.failure);
                if (!told)
                    qWarning("%s: %s (kind %d)", qPrintable(result.targetPath), qPrintable(result.errorString),
                             int(result.failure));
                return told ? step : 254;
            });
            QVERIFY2(outcome != 255, "could not act as an unprivileged user");
            QVERIFY2(outcome != 254, "the failure was not told with the path and the reason");
            QCOMPARE(outcome, 1 + failedStep);
        } else {
            QCOMPARE(save(), 1 + failedStep);
            QCOMPARE(result.targetPath, QFileInfo(config).absoluteFilePath());
            QVERIFY2(!result.errorString.contains(QStringLiteral("Unknown error")), qPrintable(result.errorString));
            QVERIFY2(result.errorString.contains(reason), qPrintable(result.errorString));
            QVERIFY2(expectedKind(result.failure), qPrintable(QString::number(int(result.failure))));
            // The system's own words are those of the reason, where it gave them.
            QVERIFY(result.systemError.isEmpty() || result.errorString.contains(result.systemError));
        }
    } else {
        if (faulty.asNobody() && QStandardPaths::findExecutable(nobodyWrapper().value(0)).isEmpty())
            QSKIP("the fault here needs orvanta-cli run as another user, and setpriv is missing");
        const CliRun run = runCli(folder, {QStringLiteral("add"), source, QStringLiteral("main"),
                                           QStringLiteral("Text9"), QString::fromUtf8("Новое"), QString::fromUtf8("Да"),
                                           QStringLiteral("-o"), QStringLiteral("Config.xml")},
                                  120000, 0, faulty.asNobody() ? nobodyWrapper() : QStringList());
        QVERIFY2(run.finished, qPrintable(run.ending));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("orvanta-cli: Couldn't create the file!"), run.err.constData());
        const QString err = QString::fromUtf8(run.err);
        const QString absolute = QFileInfo(config).absoluteFilePath();
        QVERIFY2(err.contains(absolute) || err.contains(QDir::toNativeSeparators(absolute)), run.err.constData());
        QVERIFY2(err.contains(reason) && !err.contains(QStringLiteral("Unknown error")), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }
    QCOMPARE(folderEntries(folder).join(u' '), faulty.entries().join(u' '));

    // Once the cause is gone (a file held open can be read again), the old bytes are there and
    // the same rows save.
    faulty.lift();
    QCOMPARE(readAll(config), old);
    const SaveResult again = saveConfiguration(Section::MainForm, rows, config, config);
    QVERIFY2(again.saved, qPrintable(again.errorString));
    QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rows);
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("Config.xml")});
}

namespace {

// The fields of the example with one added, as the tests save them.
SectionRows rowsWithAdded(const QByteArray &old)
{
    FieldRow added;
    added.dataCode = "Text9";
    added.name = cp("Новое");
    added.dictionary = cp("Да");
    SectionRows rows = ConfigurationFile::fromBytes(old).listedFields(Section::MainForm);
    rows.append(added);
    return rows;
}

// Config.xml with `old` in a folder of its own, and what a save of the fields with one added writes.
struct SavedFolder
{
    explicit SavedFolder(const QByteArray &oldBytes)
        : config(dir.filePath(QStringLiteral("Config.xml"))), old(oldBytes), rows(rowsWithAdded(oldBytes)),
          saved(buildConfiguration(Section::MainForm, rows, ConfigurationFile::fromBytes(oldBytes)))
    {
    }
    // Makes the folder and writes Config.xml into it; false where that fails.
    bool arrange() const { return dir.isValid() && writeAll(config, old); }
    // What the folder holds, less a lock file that a killed writer left: it is locked as it stands.
    QStringList entries() const
    {
        QStringList names = folderEntries(dir.path());
        names.removeAll(QStringLiteral("Config.xml.lock"));
        return names;
    }

    QTemporaryDir dir;
    QString config;
    QByteArray old;
    SectionRows rows;
    QByteArray saved;
};

enum class Answer { Fails, InputOutputError, DiskFull, ShortWrite };

// What the fault seam answers at the `nth` time `step` is asked (from 1); 0: every time.
struct Scripted
{
    SaveStep step;
    Answer answer;
    int nth = 0;
};

SaveFault answerOf(Answer answer)
{
    switch (answer) {
    case Answer::Fails: return SaveFault(true);
    case Answer::InputOutputError: return SaveFault::systemError(inputOutputErrorCode());
    case Answer::DiskFull: return SaveFault::systemError(diskFullCode());
    case Answer::ShortWrite: return SaveFault::shortWrite();
    }
    return {};
}

SaveFaults scripted(const QVector<Scripted> &script)
{
    auto asked = std::make_shared<QHash<SaveStep, int>>();
    return [script, asked](SaveStep step) {
        const int time = ++(*asked)[step];
        for (const Scripted &s : script) {
            if (s.step == step && (s.nth == 0 || s.nth == time))
                return answerOf(s.answer);
        }
        return SaveFault();
    };
}

} // namespace

Q_DECLARE_METATYPE(QVector<Scripted>)

void TestSaveFaults::systemAnswers_data()
{
    QTest::addColumn<QVector<Scripted>>("script");
    QTest::addColumn<bool>("large"); // a text of many pieces: many writes
    QTest::addColumn<long>("code");  // the system's answer the reason tells; 0: the save succeeds
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<bool>("replaced"); // the new file stands all the same

    using K = FailureKind;
    const long io = inputOutputErrorCode(), full = diskFullCode();
    const struct { const char *name; SaveStep step; } calls[] = {
        {"write", SaveStep::Write}, {"flush", SaveStep::Flush}, {"close", SaveStep::Close}, {"rename", SaveStep::Commit},
    };
    for (const auto &call : calls) {
        QTest::addRow("input/output error at %s", call.name)
                << QVector<Scripted>{{call.step, Answer::InputOutputError}} << false << io << K::Other << false;
        QTest::addRow("disk full at %s", call.name)
                << QVector<Scripted>{{call.step, Answer::DiskFull}} << false << full << K::DiskFull << false;
    }
    // A write that the system takes in part goes on with the rest; a full disk then stops it.
    QTest::newRow("write cut short, then the disk full")
            << QVector<Scripted>{{SaveStep::Write, Answer::ShortWrite, 1}, {SaveStep::Write, Answer::DiskFull, 2}}
            << false << full << K::DiskFull << false;
    QTest::newRow("write cut short, the rest written")
            << QVector<Scripted>{{SaveStep::Write, Answer::ShortWrite, 1}} << false << 0L << K::None << true;
    QTest::newRow("every write cut short, a large text")
            << QVector<Scripted>{{SaveStep::Write, Answer::ShortWrite}} << true << 0L << K::None << true;
    QTest::newRow("disk full at a later write, a large text")
            << QVector<Scripted>{{SaveStep::Write, Answer::DiskFull, 2}} << true << full << K::DiskFull << false;
    // After the rename: the new file stands, but the folder that names it may not be on the disk.
    QTest::newRow("input/output error syncing the folder")
            << QVector<Scripted>{{SaveStep::SyncFolder, Answer::InputOutputError}} << false << io << K::Other << true;
}

// Each call of the commit answers as the system may: the save fails with the system's reason,
// the old file keeps its bytes, and nothing is left beside it. Only a failure after the rename
// leaves the new file, and says that it may not survive a power loss.
void TestSaveFaults::systemAnswers()
{
    QFETCH(QVector<Scripted>, script);
    QFETCH(bool, large);
    QFETCH(long, code);
    QFETCH(FailureKind, failure);
    QFETCH(bool, replaced);

    const SavedFolder folder(large ? largeConfiguration() : exampleFile());
    QVERIFY(folder.arrange());
    const SaveResult result = saveConfiguration(Section::MainForm, folder.rows, folder.config, folder.config, {},
                                                SaveOptions{scripted(script)});
    QCOMPARE(result.targetPath, QFileInfo(folder.config).absoluteFilePath());
    QCOMPARE(result.saved, replaced);
    QCOMPARE(result.changed, replaced);
    QCOMPARE(result.mayNotSurvivePowerLoss, replaced && code != 0);
    if (code == 0) {
        QVERIFY2(result.errorString.isEmpty(), qPrintable(result.errorString));
    } else {
        const QString words = qt_error_string(int(code));
        QVERIFY2(result.errorString.contains(words), qPrintable(result.errorString));
        QCOMPARE(result.systemError, words);
        QCOMPARE(result.failure, failure);
        if (replaced)
            QVERIFY2(result.errorString.contains(QStringLiteral("power loss")), qPrintable(result.errorString));
    }
    QVERIFY(readAll(folder.config) == (replaced ? folder.saved : folder.old)); // QCOMPARE would print a large text whole
    QCOMPARE(folderEntries(folder.dir.path()), QStringList{QStringLiteral("Config.xml")});
}

void TestSaveFaults::killedSave_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::addColumn<int>("nth");       // killed the nth time the step is reached
    QTest::addColumn<bool>("replaced"); // the new file stood already

    QTest::newRow("creating the new file") << SaveStep::Create << 1 << false;
    QTest::newRow("after the first piece") << SaveStep::Write << 2 << false;
    QTest::newRow("before the flush") << SaveStep::Flush << 1 << false;
    QTest::newRow("before the rename") << SaveStep::Commit << 1 << false;
    QTest::newRow("before the folder's sync") << SaveStep::SyncFolder << 1 << true;
}

// A save killed at any moment leaves Config.xml whole, old or new, and at most the new file under
// the name every writer knows; the next save removes that under the lock and leaves Config.xml
// alone in its folder.
void TestSaveFaults::killedSave()
{
    ORVANTA_SKIP_WITHOUT(Facility::Fork);
    QFETCH(SaveStep, step);
    QFETCH(int, nth);
    QFETCH(bool, replaced);

    const SavedFolder folder(largeConfiguration());
    QVERIFY(folder.arrange());
    const int outcome = runInChild([&] {
        int reached = 0;
        SaveOptions options{[&](SaveStep asked) {
            if (asked == step && ++reached == nth)
                killThisProcess();
            return SaveFault();
        }};
        saveConfiguration(Section::MainForm, folder.rows, folder.config, folder.config, {}, options);
        return 0; // not killed
    });
    QCOMPARE(outcome, -1);
    QVERIFY(readAll(folder.config) == (replaced ? folder.saved : folder.old));
    const QString newFile = QFileInfo(FileReplacement::newFilePath(QFileInfo(folder.config).absoluteFilePath())).fileName();
    const QStringList left = folder.entries();
    QVERIFY2(left == QStringList{QStringLiteral("Config.xml")}
                     || (!replaced && left == (QStringList{QStringLiteral("Config.xml"), newFile})),
             qPrintable(left.join(u' ')));

    // The next save goes on from what the killed one left.
    const SectionRows again = rowsWithAdded(readAll(folder.config));
    const SaveResult result = saveConfiguration(Section::MainForm, again, folder.config, folder.config);
    QVERIFY2(result.saved, qPrintable(result.errorString));
    QCOMPARE(ConfigurationFile::load(folder.config).listedFields(Section::MainForm), again);
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("Config.xml")});
}

void TestSaveFaults::cliUnderSystemFaults_data()
{
    QTest::addColumn<QString>("injected"); // strace's -e inject=, for the call the commit makes once
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("input/output error at the flush") << QStringLiteral("fdatasync:error=EIO")
                                                     << QStringLiteral("Input/output error") << false;
    QTest::newRow("disk full at the flush") << QStringLiteral("fdatasync:error=ENOSPC")
                                            << QStringLiteral("No space left on device") << false;
    QTest::newRow("input/output error at the rename") << QStringLiteral("rename:error=EIO")
                                                      << QStringLiteral("Input/output error") << false;
    QTest::newRow("input/output error syncing the folder") << QStringLiteral("fsync:error=EIO")
                                                           << QStringLiteral("may not survive a power loss") << true;
}

// orvanta-cli itself, each call of its commit answered by the system as a failing disk would:
// exit 1 with the system's reason, and the file as it was, with nothing beside it; a failed sync
// of the folder after the rename leaves the new file and says so.
void TestSaveFaults::cliUnderSystemFaults()
{
    QFETCH(QString, injected);
    QFETCH(QString, reason);
    QFETCH(bool, replaced);
#ifdef Q_OS_WIN
    QSKIP("strace injects the failures of system calls on Linux only");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is missing (Debian's package strace)");
    const SavedFolder folder(exampleFile());
    QVERIFY(folder.arrange());
    CliCall call;
    call.folder = folder.dir.path();
    call.arguments = {QStringLiteral("add"), folder.config, QStringLiteral("main"), QStringLiteral("Text9"),
                      QString::fromUtf8("Новое"), QString::fromUtf8("Да")};
    call.wrapper = {QStringLiteral("strace"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-e"), QStringLiteral("inject=") + injected};
    // LeakSanitizer does not run under a tracer; the rest of the sanitizers do.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty())
        call.environment << QStringLiteral("ASAN_OPTIONS=%1:detect_leaks=0").arg(sanitizer);
    const CliRun run = runCli(call);
    QVERIFY(run.finished);
    if (run.err.startsWith("strace: "))
        QSKIP(qPrintable(QStringLiteral("strace cannot trace here: %1").arg(QString::fromUtf8(run.err))));
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("orvanta-cli: ")) && err.contains(QFileInfo(folder.config).absoluteFilePath())
                     && err.contains(reason),
             run.err.constData());
    QCOMPARE(readAll(folder.config), replaced ? folder.saved : folder.old);
    QCOMPARE(folderEntries(folder.dir.path()), QStringList{QStringLiteral("Config.xml")});
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
