// Two writers of one Config.xml at once: each reads what it carries over and replaces the file
// under the lock beside it, so the second one reads what the first one wrote and loses nothing.

#include "configurationfile.h"
#include "testutil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

class TestConcurrentSaves : public QObject
{
    Q_OBJECT

private slots:
    void twoAddsKeepBoth();
};

namespace {

// Enough rounds that a lost add, which an unlocked pair of writers gives in most of them, cannot
// hide by chance.
constexpr int kRounds = 50;
constexpr int kTimeoutMs = 120000;

// `orvanta-cli add Config.xml additional CODE NAME` in `folder`, started and left running.
std::unique_ptr<QProcess> startAdd(const QString &folder, const QString &code)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder);
    process->start(QStringLiteral(ORVANTA_CLI),
                   {QStringLiteral("add"), QStringLiteral("Config.xml"), QStringLiteral("additional"), code,
                    QStringLiteral("name of ") + code});
    process->closeWriteChannel();
    return process;
}

} // namespace

void TestConcurrentSaves::twoAddsKeepBoth()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, exampleFile()));
    QStringList expected;
    for (const DictFieldRow &row : ConfigurationFile::load(config).listedFields(Section::Additional))
        expected << QString::fromLatin1(row.dataCode);

    for (int round = 0; round < kRounds; ++round) {
        const QString first = QStringLiteral("Text%1").arg(2 * round + 1);
        const QString second = QStringLiteral("Number%1").arg(2 * round + 2);
        const std::unique_ptr<QProcess> a = startAdd(dir.path(), first);
        const std::unique_ptr<QProcess> b = startAdd(dir.path(), second);
        for (QProcess *process : {a.get(), b.get()}) {
            QVERIFY2(process->waitForFinished(kTimeoutMs), qPrintable(QStringLiteral("round %1 hangs").arg(round)));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        }
        // Both, in whichever order the lock let them in, after everything added before.
        QStringList listed;
        for (const DictFieldRow &row : ConfigurationFile::load(config).listedFields(Section::Additional))
            listed << QString::fromLatin1(row.dataCode);
        const QStringList bothOrders[] = {expected + QStringList{first, second}, expected + QStringList{second, first}};
        QVERIFY2(listed == bothOrders[0] || listed == bothOrders[1],
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(listed.join(u' '))));
        expected = listed;
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Config.xml")});
}

QTEST_GUILESS_MAIN(TestConcurrentSaves)
#include "tst_concurrentsaves.moc"
