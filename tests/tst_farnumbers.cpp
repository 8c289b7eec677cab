#include "clirun.h"
#include "testsystem.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta::test;

class TestFarNumbers : public QObject
{
    Q_OBJECT

private slots:
    void memoryAndOutputFollowTheFile_data();
    void memoryAndOutputFollowTheFile();
    void outOfMemoryIsAnError();
    void outOfMemoryAnywhereIsAnError();
};

namespace {

// Room for the program itself, its libraries mapped, beside a few copies of its input: the
// writing commands check the file before they save it, and that check parses the whole text.
constexpr qint64 kProgramRoom = 96 * 1024 * 1024;
constexpr qint64 kCopiesOfTheInput = 10;

// A Journal of its marker, a Main form of one field and `far` behind it, and an Additional
// section of `fields` fields with `farAdditional` behind them: about 30 bytes a field.
QByteArray farFile(int fields, const QByteArray &far, const QByteArray &farAdditional)
{
    QByteArray text = crlf({kDeclaration, "<ZIRErire>VudaDov<POS1>", "<P1>1</P1>", "</POS1>", "<POS2>",
                            "<P1>Text1</P1>", "<P2>n</P2>", "<P3>x</P3>"});
    text += far + "\r\n</POS2>\r\n<POS3>\r\n";
    text.reserve(text.size() + 40 * qsizetype(fields));
    for (int n = 1; n <= 2 * fields; ++n) {
        const QByteArray p = QByteArray::number(n);
        text += "<P" + p + ">V" + p + "</P" + p + ">\r\n";
    }
    return text + farAdditional + "\r\n</POS3>\r\n</ZIRErire>\r\n";
}

} // namespace

void TestFarNumbers::memoryAndOutputFollowTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qsizetype>("additionalFields");
    // Before, such a file of 10 MB took 300 MB to list, and a save wrote 140 MB.
    QTest::newRow("13 MB, far numbers in two sections")
        << farFile(225000, "<P10000000/>", "<P99999999999>far</P99999999999>") << qsizetype(225000);
    QTest::newRow("1 MB, the number one beyond the limit")
        << farFile(15000, "<P1009>far</P1009>", "<P61003>far</P61003>") << qsizetype(15000);
    QTest::newRow("1 MB, the number at the limit")
        << farFile(15000, "<P1008>far</P1008>", "<P61002>far</P61002>") << qsizetype(15000);
}

// Listing and saving fit in an address space of a few times the file, however large the numbers
// in it, and a save writes at most about twice what the file held.
void TestFarNumbers::memoryAndOutputFollowTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(qsizetype, additionalFields);
    ORVANTA_SKIP_WITHOUT(Facility::AddressSpaceLimit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.xml"));
    QVERIFY(writeAll(path, file));
    const qint64 limit = kProgramRoom + kCopiesOfTheInput * file.size();

    const CliRun list = runCli(dir.path(), {QStringLiteral("list"), path, QStringLiteral("main")}, 120000, limit);
    QVERIFY2(list.finished && list.exitCode == 0, list.err.constData());
    QCOMPARE(list.out, cp("Text1\tn\tx\n"));

    // Every save drops the far numbers, as the warnings say: --force writes all the same.
    const CliRun resave = runCli(dir.path(),
                                 {QStringLiteral("resave"), path, QStringLiteral("journal"), QStringLiteral("-o"),
                                  QStringLiteral("Config.xml"), QStringLiteral("--force")},
                                 120000, limit);
    QVERIFY2(resave.finished && resave.exitCode == 0, resave.err.constData());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    // A gap up to the limit is written as empty values: at most about twice what was read.
    QVERIFY(QFileInfo(config).size() <= 2 * file.size());
    const CliRun again = runCli(dir.path(), {QStringLiteral("list"), config, QStringLiteral("additional")}, 120000, limit);
    QVERIFY2(again.finished && again.exitCode == 0, again.err.constData());
    QCOMPARE(again.out.count('\n'), additionalFields);
}

// Too little memory for the file: an error and exit 1, never a crash, and nothing written.
void TestFarNumbers::outOfMemoryIsAnError()
{
    ORVANTA_SKIP_WITHOUT(Facility::AddressSpaceLimit);
    constexpr qint64 kTooLittle = 72 * 1024 * 1024;
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.xml"));
    QVERIFY(writeAll(small, farFile(1, "<P10000000/>", "")));
    if (runCli(dir.path(), {QStringLiteral("list"), small, QStringLiteral("main")}, 120000, kTooLittle).exitCode != 0)
        QSKIP("the program itself needs more than 72 MB of address space here");
    const QString path = dir.filePath(QStringLiteral("far.xml"));
    const QByteArray far = farFile(450000, "<P10000000/>", "<P99999999999>far</P99999999999>");
    QVERIFY(writeAll(path, far));
    for (const QString &command : {QStringLiteral("list"), QStringLiteral("resave")}) {
        QStringList arguments{command, path, QStringLiteral("journal")};
        if (command == QStringLiteral("resave"))
            arguments << QStringLiteral("--force");
        const CliRun run = runCli(dir.path(), arguments, 120000, kTooLittle);
        QVERIFY2(run.finished, qPrintable(run.ending));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("memory") && run.err.contains(QFile::encodeName(path)) && !run.err.contains(": error: "),
                 run.err.constData());
    }
    QCOMPARE(readAll(path), far);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("far.xml"), QStringLiteral("small.xml")}));
}

// Memory that runs out at any point of a command, not only in the big allocations: each limit in
// small steps from too little to enough ends in the command's result or in a failure that says
// so, never in a crash, and the file keeps its bytes.
void TestFarNumbers::outOfMemoryAnywhereIsAnError()
{
    ORVANTA_SKIP_WITHOUT(Facility::AddressSpaceLimit);
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kFrom = 64 * kMiB;
    constexpr qint64 kStep = 4 * kMiB;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.xml"));
    const QByteArray far = farFile(100000, "<P10000000/>", "<P99999999999>far</P99999999999>");
    QVERIFY(writeAll(path, far));
    struct Command
    {
        QStringList arguments;
        int exitCode; // with memory enough
    };
    const Command commands[] = {
        {{QStringLiteral("list"), path, QStringLiteral("additional")}, 0},
        {{QStringLiteral("check"), path}, 3}, // it tells the far numbers
        {{QStringLiteral("resave"), path, QStringLiteral("journal"), QStringLiteral("--force"), QStringLiteral("-o"),
          QStringLiteral("out.xml")}, 0},
    };
    for (const Command &command : commands) {
        bool succeeded = false;
        for (qint64 limit = kFrom; !succeeded && limit <= kProgramRoom + kCopiesOfTheInput * far.size(); limit += kStep) {
            const CliRun run = runCli(dir.path(), command.arguments, 120000, limit);
            const QByteArray said = command.arguments.join(QLatin1Char(' ')).toUtf8() + " in "
                    + QByteArray::number(limit / kMiB) + " MiB: exit " + QByteArray::number(run.exitCode) + ", " + run.err;
            QVERIFY2(run.finished && (run.exitCode == command.exitCode || run.exitCode == 1), said.constData());
            // Told as running out of memory, with the path: never as a fault of the file.
            QVERIFY2(run.exitCode != 1
                             || (run.err.contains("memory") && run.err.contains(QFile::encodeName(dir.path()))
                                 && !run.err.contains(": error: ")),
                     said.constData());
            succeeded = run.exitCode == command.exitCode;
            QFile::remove(dir.filePath(QStringLiteral("out.xml")));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("far.xml")});
        }
        QVERIFY2(succeeded, qPrintable(command.arguments.join(QLatin1Char(' '))));
    }
    QCOMPARE(readAll(path), far);
}

QTEST_GUILESS_MAIN(TestFarNumbers)
#include "tst_farnumbers.moc"
