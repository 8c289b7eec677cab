// Two writers of one Config.xml at once: each reads what it carries over and replaces the file
// under the lock beside it, so the second one reads what the first one wrote and loses nothing.

#include "clirun.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "private/saveconfiguration.h"
#include "testsystem.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <memory>

using namespace orvanta;
using namespace orvanta::test;

class TestConcurrentSaves : public QObject
{
    Q_OBJECT

private slots:
    void twoAddsKeepBoth();
    void lockWhateverStandsAtItsName_data();
    void lockWhateverStandsAtItsName();
    void lockRemovedAtRandomMomentsLosesNothing();
};

namespace {

// Enough rounds that a lost add, which an unlocked pair of writers gives in most of them, cannot
// hide by chance.
constexpr int kRounds = 50;

// `orvanta-cli add Config.xml additional CODE NAME` in `folder`, started and left running.
// As nobody, where `wrapper` says so.
// With `lockWait`, it waits that long for another writer's lock.
std::unique_ptr<QProcess> startAdd(const QString &folder, const QString &code, const QStringList &wrapper = {},
                                   const QString &lockWait = {})
{
    CliCall call;
    call.folder = folder;
    call.arguments = QStringList{QStringLiteral("add"), QStringLiteral("Config.xml"), QStringLiteral("additional"), code,
                                 QStringLiteral("name of ") + code};
    call.wrapper = wrapper;
    if (!lockWait.isEmpty())
        call.environment = QStringList{lockWait};
    return startCli(call);
}

// What orvanta-cli prints when it waits for the lock of `config`.
const QByteArray kWaiting = "orvanta-cli: waiting up to ";

// Each line a writer of `config` may print on stderr: that it waits for the lock another writer
// holds (the lock file, or the folder when the file was removed), or that it wrote nothing
// because its lock was removed or replaced while it held it, or that the wait ran out.
bool onlyLockMessages(const QString &config, const QByteArray &err, QString *stray)
{
    const QString file = QRegularExpression::escape(QDir::toNativeSeparators(config));
    const QString lock = QRegularExpression::escape(QDir::toNativeSeparators(config + QStringLiteral(".lock")));
    const QString folder = QRegularExpression::escape(QDir::toNativeSeparators(QFileInfo(config).absolutePath()));
    const QString busy = QStringLiteral("another program( \\([^,()]+, process \\d+\\))? is saving the file: "
                                        "(its lock %1 is still held|it holds the lock on the folder %2)")
                                 .arg(lock, folder);
    const QRegularExpression told(QStringLiteral("^orvanta-cli: (waiting up to [0-9.]+ s to write %1: %2|"
                                                 "Couldn't create the file! \\(%1: (%2|the lock %3 was removed or "
                                                 "replaced while this save held it, so another program may be saving "
                                                 "the file now)\\))$")
                                          .arg(file, busy, lock));
    for (const QString &line : QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts)) {
        if (!told.match(line).hasMatch()) {
            *stray = line;
            return false;
        }
    }
    return true;
}

QStringList additionalCodes(const QString &config)
{
    QStringList codes;
    for (const FieldRow &row : ConfigurationFile::load(config).listedFields(Section::Additional))
        codes << QString::fromLatin1(row.dataCode);
    return codes;
}

// What stands at the lock's name before the first writer takes it.
enum class AtTheName { Nothing, HardLinkToAnotherFile, OtherUsersFile, RootsFileLeftBehind, RootsPrivateFile };
// What becomes of the name while the first writer holds the lock.
enum class WhileHeld { Nothing, Removed, Replaced };
enum class Outcome { BothStand, FirstFails, SecondFails };

} // namespace

Q_DECLARE_METATYPE(AtTheName)
Q_DECLARE_METATYPE(WhileHeld)
Q_DECLARE_METATYPE(Outcome)

namespace {

} // namespace

void TestConcurrentSaves::twoAddsKeepBoth()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, exampleFile()));
    QStringList expected;
    for (const FieldRow &row : ConfigurationFile::load(config).listedFields(Section::Additional))
        expected << QString::fromLatin1(row.dataCode);

    for (int round = 0; round < kRounds; ++round) {
        const QString first = QStringLiteral("Text%1").arg(2 * round + 1);
        const QString second = QStringLiteral("Number%1").arg(2 * round + 2);
        const std::unique_ptr<QProcess> a = startAdd(dir.path(), first);
        const std::unique_ptr<QProcess> b = startAdd(dir.path(), second);
        for (QProcess *process : {a.get(), b.get()}) {
            const CliRun run = finishCli(*process);
            QVERIFY2(run.exitCode == 0, qPrintable(QStringLiteral("round %1: %2: %3").arg(round).arg(run.ending, QString::fromUtf8(run.err))));
            QString stray;
            QVERIFY2(onlyLockMessages(config, run.err, &stray), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(stray)));
        }
        // Both, in whichever order the lock let them in, after everything added before.
        QStringList listed;
        for (const FieldRow &row : ConfigurationFile::load(config).listedFields(Section::Additional))
            listed << QString::fromLatin1(row.dataCode);
        const QStringList bothOrders[] = {expected + QStringList{first, second}, expected + QStringList{second, first}};
        QVERIFY2(listed == bothOrders[0] || listed == bothOrders[1],
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(listed.join(u' '))));
        expected = listed;
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Config.xml")});
}

void TestConcurrentSaves::lockWhateverStandsAtItsName_data()
{
    QTest::addColumn<AtTheName>("atTheName");
    QTest::addColumn<WhileHeld>("whileHeld");
    // The second writer runs as nobody, the first as root with a umask that lets no one else in.
    QTest::addColumn<bool>("secondAsNobody");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing there") << AtTheName::Nothing << WhileHeld::Nothing << false << Outcome::BothStand << QString();
    // The folder's lock keeps B out (on Windows the open lock file cannot be removed).
    QTest::newRow("removed while held") << AtTheName::Nothing << WhileHeld::Removed << false << Outcome::BothStand << QString();
    QTest::newRow("replaced while held") << AtTheName::Nothing << WhileHeld::Replaced << false << Outcome::BothStand << QString();
    QTest::newRow("hard link to another file")
            << AtTheName::HardLinkToAnotherFile << WhileHeld::Nothing << false << Outcome::BothStand << QString();
    QTest::newRow("hard link to another file, removed while held")
            << AtTheName::HardLinkToAnotherFile << WhileHeld::Removed << false << Outcome::BothStand << QString();
    QTest::newRow("another user's file")
            << AtTheName::OtherUsersFile << WhileHeld::Nothing << false << Outcome::BothStand << QString();
    QTest::newRow("made by root while another user saves")
            << AtTheName::Nothing << WhileHeld::Nothing << true << Outcome::BothStand << QString();
    QTest::newRow("left by root's writer that died, another user saves")
            << AtTheName::RootsFileLeftBehind << WhileHeld::Nothing << true << Outcome::BothStand << QString();
    QTest::newRow("root's file another user may not read")
            << AtTheName::RootsPrivateFile << WhileHeld::Nothing << true << Outcome::SecondFails
            << QStringLiteral("cannot be taken: Permission denied (it belongs to root)");
}

// Writer A saves in this process; while it holds the lock, something happens to the lock's name
// and writer B (orvanta-cli add) starts. Both changes stand, or one writer fails and says why;
// whatever stood at the name is left as it was.
void TestConcurrentSaves::lockWhateverStandsAtItsName()
{
    QFETCH(AtTheName, atTheName);
    QFETCH(WhileHeld, whileHeld);
    QFETCH(bool, secondAsNobody);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);
    const bool otherUser = secondAsNobody || atTheName == AtTheName::OtherUsersFile
            || atTheName == AtTheName::RootsFileLeftBehind || atTheName == AtTheName::RootsPrivateFile;
    if (otherUser)
        ORVANTA_SKIP_WITHOUT(Facility::OtherUser);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    const QString lockName = config + QStringLiteral(".lock");
    QVERIFY(writeAll(config, exampleFile()));
    const QStringList before = additionalCodes(config);
    if (secondAsNobody) {
        QVERIFY(setModeAndOwner(dir.path(), 0777));
        QVERIFY(giveToNobody(config, 0644));
    }

    // What stands at the name, to be found unchanged at the end.
    const QByteArray foreign = "someone else's file\n";
    QString standing;
    switch (atTheName) {
    case AtTheName::Nothing:
        break;
    case AtTheName::HardLinkToAnotherFile: {
        standing = dir.filePath(QStringLiteral("other.txt"));
        QVERIFY(writeAll(standing, foreign));
        std::error_code error;
        std::filesystem::create_hard_link(QFile::encodeName(standing).constData(), QFile::encodeName(lockName).constData(), error);
        if (error)
            QSKIP(qPrintable(QStringLiteral("no hard links here: %1").arg(QString::fromStdString(error.message()))));
        break;
    }
    case AtTheName::OtherUsersFile:
    case AtTheName::RootsFileLeftBehind:
    case AtTheName::RootsPrivateFile:
        standing = lockName;
        QVERIFY(writeAll(standing, foreign));
        if (atTheName == AtTheName::OtherUsersFile)
            QVERIFY(giveToNobody(standing, 0644));
        else
            QVERIFY(setModeAndOwner(standing, atTheName == AtTheName::RootsPrivateFile ? 0600 : 0644));
        break;
    }
    const QFileInfo standingBefore(standing);

    std::unique_ptr<QProcess> second;
    bool secondWaited = false;
    bool replaced = false;
    const QByteArray replacement = "a file put in the lock's place\n";
    SaveOptions options;
    options.faults = [&](SaveStep step) {
        if (step != SaveStep::Write || second)
            return false;
        if (whileHeld != WhileHeld::Nothing)
            replaced = QFile::remove(lockName);
        if (replaced && whileHeld == WhileHeld::Replaced)
            writeAll(lockName, replacement);
        // B waits for A as long as A may take; where it can never have the lock, a short while.
        second = startAdd(dir.path(), QStringLiteral("Number8"), secondAsNobody ? nobodyWrapper() : QStringList(),
                          outcome == Outcome::SecondFails ? kShortLockWait : QStringLiteral("ORVANTA_LOCK_WAIT_MS=120000"));
        // A holds the lock until B is seen waiting for it.
        secondWaited = waitForStderr(*second, kWaiting);
        return false;
    };
    const int mask = setCreationMask(077);
    SectionRows rows = ConfigurationFile::load(config).listedFields(Section::Additional);
    FieldRow added;
    added.dataCode = "Text7";
    added.name = "name of Text7";
    rows.append(added);
    const SaveResult first = saveConfiguration(Section::Additional, rows, config, config, {}, options);
    setCreationMask(mask);
    QVERIFY(second);
    const CliRun secondRun = finishCli(*second);
    QVERIFY2(secondRun.finished, qPrintable(secondRun.ending));
    const QByteArray secondErr = secondRun.err;
    QVERIFY2(secondWaited, secondErr.constData());

    const QStringList after = additionalCodes(config);
    switch (outcome) {
    case Outcome::BothStand:
        QVERIFY2(first.saved, qPrintable(first.errorString));
        QVERIFY2(secondRun.exitCode == 0, secondErr.constData());
        QCOMPARE(after, before + (QStringList{QStringLiteral("Text7"), QStringLiteral("Number8")}));
        break;
    case Outcome::FirstFails:
        QVERIFY(!first.saved);
        QVERIFY2(first.errorString.contains(message), qPrintable(first.errorString));
        QVERIFY2(first.errorString.contains(QDir::toNativeSeparators(lockName)), qPrintable(first.errorString));
        QVERIFY2(secondRun.exitCode == 0, secondErr.constData());
        QCOMPARE(after, before + QStringList{QStringLiteral("Number8")});
        break;
    case Outcome::SecondFails:
        QVERIFY2(first.saved, qPrintable(first.errorString));
        QCOMPARE(secondRun.exitCode, 1);
        QVERIFY2(QString::fromUtf8(secondErr).contains(message), secondErr.constData());
        QVERIFY2(QString::fromUtf8(secondErr).contains(lockName), secondErr.constData());
        QCOMPARE(after, before + QStringList{QStringLiteral("Text7")});
        break;
    }

    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeOne(QStringLiteral("Config.xml"));
    if (replaced && whileHeld == WhileHeld::Replaced) {
        QCOMPARE(readAll(lockName), replacement);
        QCOMPARE(left, QStringList{QStringLiteral("Config.xml.lock")});
    } else if (!standing.isEmpty()) {
        QCOMPARE(readAll(standing), foreign);
        const QFileInfo standingAfter(standing);
        QCOMPARE(standingAfter.ownerId(), standingBefore.ownerId());
        QCOMPARE(standingAfter.permissions(), standingBefore.permissions());
        // A hard link stays a second name of the other file, unless it was removed while held.
        QCOMPARE(QFile::exists(lockName), !replaced);
    } else {
        QCOMPARE(left, QStringList());
    }
}

// Writers in pairs while a cleanup removes the lock file at random moments: a writer finds its
// lock gone and writes nothing, saying so, or its change stands; no change that was told saved
// is lost.
void TestConcurrentSaves::lockRemovedAtRandomMomentsLosesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    const QString lockName = config + QStringLiteral(".lock");
    QVERIFY(writeAll(config, exampleFile()));
    QStringList expected = additionalCodes(config);

    // The moments come from a seed that is told, and taken from ORVANTA_TEST_SEED where it is
    // set, so that a failing run can be run again.
    const quint32 seed = qEnvironmentVariableIsSet("ORVANTA_TEST_SEED")
            ? quint32(qEnvironmentVariableIntValue("ORVANTA_TEST_SEED"))
            : QRandomGenerator::global()->generate();
    qInfo("seed %u (ORVANTA_TEST_SEED)", seed);
    QRandomGenerator moments(seed);
    std::atomic<bool> stop{false};
    std::atomic<int> removed{0};
    std::unique_ptr<QThread> cleanup(QThread::create([&] {
        while (!stop) {
            QThread::usleep(moments.bounded(3000));
            if (QFile::remove(lockName))
                ++removed;
        }
    }));
    cleanup->start();
    const auto stopCleanup = qScopeGuard([&] {
        stop = true;
        cleanup->wait();
    });
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString codes[] = {QStringLiteral("Text%1").arg(2 * round + 1), QStringLiteral("Number%1").arg(2 * round + 2)};
        const std::unique_ptr<QProcess> writers[] = {startAdd(dir.path(), codes[0]), startAdd(dir.path(), codes[1])};
        QStringList saved;
        for (int i = 0; i < 2; ++i) {
            const CliRun writer = finishCli(*writers[i]);
            QVERIFY2(writer.finished, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(writer.ending)));
            const QByteArray &err = writer.err;
            QString stray;
            QVERIFY2(onlyLockMessages(config, err, &stray), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(stray)));
            if (writer.exitCode == 0) {
                saved << codes[i];
                continue;
            }
            ++failed;
            QCOMPARE(writer.exitCode, 1);
            QVERIFY2(err.contains("Couldn't create the file!"), err.constData());
        }
        const QStringList listed = additionalCodes(config);
        QVERIFY2(listed.mid(0, expected.size()) == expected,
                 qPrintable(QStringLiteral("round %1 lost a row: %2").arg(round).arg(listed.join(u' '))));
        QStringList added = listed.mid(expected.size());
        QStringList sortedSaved = saved;
        added.sort();
        sortedSaved.sort();
        QVERIFY2(added == sortedSaved, qPrintable(QStringLiteral("round %1: saved %2, the file holds %3")
                                                          .arg(round).arg(saved.join(u' '), added.join(u' '))));
        expected = listed;
    }
    qInfo("the lock was removed %d times; %d writers found it gone", int(removed), failed);
}

QTEST_GUILESS_MAIN(TestConcurrentSaves)
#include "tst_concurrentsaves.moc"
