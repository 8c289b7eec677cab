/*
 * Feeds orvanta-cli inputs that are huge, malformed or no regular files and checks that each ends
 * in a defined result within a time and memory limit. cli_data() pairs each input with the exit
 * code, listing and message expected; cli() creates the input in a fresh folder, lists it, saves
 * it to another file and lists that one. longPath() does the same kind of check for names too long
 * for the system, once on the reader and once through the program.
 */
#include "badinput.h"
#include "clirun.h"
#include "configurationfile.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Five times the largest input: a reader that copies the text over and over does not fit.
constexpr qint64 kAddressSpace = 5 * kHugeSize;

} // namespace

// Lets an Input be a column of the test data and be fetched by QFETCH.
Q_DECLARE_METATYPE(orvanta::test::Input)

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void cli_data();
    void cli();
    void longPath();
};

void TestBadInput::cli_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QByteArray>("message"); // on stderr; empty: stderr stays empty

    const QString journal = QStringLiteral("journal");
    QTest::newRow("folder") << Input::Folder << journal << 1 << QByteArray() << QByteArray("not a regular file");
    QTest::newRow("fifo") << Input::Fifo << journal << 1 << QByteArray() << QByteArray("not a regular file");
    QTest::newRow("device") << Input::Device << journal << 1 << QByteArray() << QByteArray("not a regular file");
    // The line break belongs to the expected text, so nothing may follow "is empty" on that line.
    QTest::newRow("0-byte file") << Input::EmptyFile << journal << 1 << QByteArray() << QByteArray("input.xml is empty\n");
    // Zero bytes alone are read as an empty text: a warning and an empty listing, but exit code 0,
    // unlike the file of 0 bytes above.
    QTest::newRow("all zero bytes") << Input::ZeroBytes << journal << 0 << QByteArray()
                                    << QByteArray(":1:1: warning: zero byte: the text ends here and is read as far as that (Error file)");
    // Not well-formed: an error with its place, and nothing written.
    const QByteArray unclosed("error: Element is not closed");
    QTest::newRow("200 MB unclosed element") << Input::UnclosedElement << journal << 1 << QByteArray() << unclosed;
    QTest::newRow("200 MB unclosed start tag") << Input::UnclosedStartTag << journal << 1 << QByteArray()
                                               << QByteArray("error: Error parsing element attribute");
    QTest::newRow("200 MB unclosed element in UTF-16") << Input::UnclosedElementUtf16 << journal << 1 << QByteArray()
                                                       << unclosed;
    // Depth alone is no error: the field is listed, and nothing is told on stderr.
    QTest::newRow("100000 levels") << Input::DeepNesting << journal << 0 << QByteArray("Text1\tn\n") << QByteArray();
    QTest::newRow("100000 levels unclosed") << Input::DeepNestingUnclosed << journal << 1 << QByteArray() << unclosed;
    QTest::newRow("element name of 1 MB") << Input::LongElementName << journal << 0 << QByteArray("Text1\tn\n")
                                          << QByteArray();
    QTest::newRow("sparse file of 3 GB") << Input::Sparse3GB << journal << 1 << QByteArray() << QByteArray("too large");
    // The one row outside the journal section. The name is expected whole, kLongName characters
    // and not a shortened form.
    QTest::newRow("field name of 1 MB") << Input::LongFieldName << QStringLiteral("additional") << 0
                                        << "Number1\t" + QByteArray(kLongName, 'n') + "\n" << QByteArray();
}

// Each input gives its defined result, then a save from it writes a file that lists the same,
// or, when the input cannot be read, nothing at all.
void TestBadInput::cli()
{
    QFETCH(Input, input);
    QFETCH(QString, section);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, message);

    // Before the folder is made, so that a system without FIFOs, say, skips the row and does not
    // fail it.
    ORVANTA_SKIP_WITHOUT_INPUT(input);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty path means that the input could not be made.
    const QString path = makeInput(input, dir.path());
    QVERIFY(!path.isEmpty());

    // 120000 ms and kAddressSpace bound the run, so a reader that hangs or grows without end fails
    // the row and does not stall the machine.
    const CliRun list = runCli(dir.path(), {QStringLiteral("list"), path, section}, 120000, kAddressSpace);
    QVERIFY2(list.finished, qPrintable(list.ending));
    QCOMPARE(list.exitCode, exitCode);
    QCOMPARE(list.out, listed);
    // An empty expectation is compared exactly, because contains() is true of an empty text
    // whatever stderr holds.
    if (message.isEmpty())
        QCOMPARE(list.err, QByteArray());
    else
        QVERIFY2(list.err.contains(message), list.err.constData());

    // Into Config.xml beside it, with what a save drops told but written all the same.
    const CliRun resave = runCli(dir.path(), {QStringLiteral("resave"), path, section, QStringLiteral("-o"),
                                              QStringLiteral("Config.xml"), QStringLiteral("--force")},
                                 120000, kAddressSpace);
    QVERIFY2(resave.finished, qPrintable(resave.ending));
    QCOMPARE(resave.exitCode, exitCode);
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    // An input that cannot be read must leave no target file behind, not even an empty one,
    // although --force was given.
    if (exitCode != 0) {
        QVERIFY(!QFile::exists(config));
        return;
    }
    // The written file is small and plain, so it is read without the limits and must give no
    // warning: the save has cleared away what was odd in the input.
    const CliRun again = runCli(dir.path(), {QStringLiteral("list"), config, section});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, listed);
    QCOMPARE(again.err, QByteArray());
}

// The reader itself takes a path of 1 MB; orvanta-cli a path as long as an argument can be.
void TestBadInput::longPath()
{
    // 1048576 characters are far beyond what the system takes as a path. The load has to come back
    // unreadable with a reason, not crash or cut the name.
    const QString huge(1024 * 1024, u'a');
    const ConfigurationFile file = ConfigurationFile::load(QStringLiteral("/tmp/") + huge);
    QVERIFY(!file.isReadable());
    QVERIFY(!file.errorString().isEmpty());

    QTemporaryDir dir;
    const CliRun run = runCli(dir.path(), {QStringLiteral("list"), QString(longestArgument(), u'a'), QStringLiteral("main")});
    QVERIFY2(run.finished, qPrintable(run.ending));
    QCOMPARE(run.exitCode, 1);
    // The message repeats the long path, so a failure prints its first 200 characters alone.
    QVERIFY2(run.err.startsWith("orvanta-cli: cannot read"), run.err.left(200).constData());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Config.xml"))));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
