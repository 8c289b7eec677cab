#include "clirun.h"
#include "configurationfile.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

enum class Input {
    Folder,
    Fifo,
    Device,
    EmptyFile,
    ZeroBytes,
    UnclosedElement,
    UnclosedStartTag,
    DeepNesting,
    DeepNestingUnclosed,
    LongElementName,
    LongFieldName,
};

constexpr qint64 kHugeSize = 200 * 1024 * 1024;
constexpr int kDepth = 100000;
constexpr qsizetype kLongName = 1024 * 1024;
// Five times the largest input: a reader that copies the text over and over does not fit.
constexpr rlim_t kAddressSpace = 5 * rlim_t(kHugeSize);

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov";

// `head`, then `fill` repeated up to `size` bytes, written in pieces so that the test itself
// never holds the whole file.
bool writeRepeated(const QString &path, const QByteArray &head, char fill, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const QByteArray piece(1024 * 1024, fill);
    for (qint64 left = size - head.size(); left > 0; left -= piece.size()) {
        const qint64 n = qMin<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
    }
    return true;
}

QString makeInput(Input input, const QString &folder)
{
    const QString path = folder + QStringLiteral("/input.xml");
    const QByteArray journalField = "<POS1><P1>1</P1><P2>Text1</P2><P3>n</P3>";
    bool ok = true;
    switch (input) {
    case Input::Folder:
        ok = QDir(folder).mkdir(QStringLiteral("input.xml"));
        break;
    case Input::Fifo:
        ok = mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        break;
    case Input::Device:
        return QStringLiteral("/dev/zero"); // reading it would never end
    case Input::EmptyFile:
        ok = writeAll(path, {});
        break;
    case Input::ZeroBytes:
        ok = writeRepeated(path, {}, '\0', 64 * 1024);
        break;
    case Input::UnclosedElement:
        ok = writeRepeated(path, kHead + journalField + "<P4>", 'x', kHugeSize);
        break;
    case Input::UnclosedStartTag:
        ok = writeRepeated(path, kHead + journalField + "<P4 a=\"", 'x', kHugeSize);
        break;
    case Input::DeepNesting: {
        QByteArray open, close;
        for (int i = 0; i < kDepth; ++i) {
            open.append("<x>");
            close.append("</x>");
        }
        ok = writeAll(path, kHead + journalField + open + close + "</POS1></ZIRErire>\r\n");
        break;
    }
    case Input::DeepNestingUnclosed: {
        QByteArray open;
        for (int i = 0; i < kDepth; ++i)
            open.append("<x>");
        ok = writeAll(path, kHead + journalField + open);
        break;
    }
    case Input::LongElementName:
        ok = writeAll(path, kHead + journalField + "<" + QByteArray(kLongName, 'N') + "/></POS1></ZIRErire>\r\n");
        break;
    case Input::LongFieldName:
        ok = writeAll(path, kHead + "<POS3><P1>Number1</P1><P2>" + QByteArray(kLongName, 'n')
                                + "</P2></POS3></ZIRErire>\r\n");
        break;
    }
    return ok ? path : QString();
}

} // namespace

Q_DECLARE_METATYPE(Input)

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
    QTest::newRow("0-byte file") << Input::EmptyFile << journal << 0 << QByteArray() << QByteArray();
    QTest::newRow("all zero bytes") << Input::ZeroBytes << journal << 0 << QByteArray() << QByteArray("Error file");
    QTest::newRow("200 MB unclosed element") << Input::UnclosedElement << journal << 0 << QByteArray() << QByteArray();
    QTest::newRow("200 MB unclosed start tag") << Input::UnclosedStartTag << journal << 0 << QByteArray() << QByteArray();
    QTest::newRow("100000 levels") << Input::DeepNesting << journal << 0 << QByteArray("Text1\tn\n") << QByteArray();
    QTest::newRow("100000 levels unclosed") << Input::DeepNestingUnclosed << journal << 0 << QByteArray() << QByteArray();
    QTest::newRow("element name of 1 MB") << Input::LongElementName << journal << 0 << QByteArray("Text1\tn\n")
                                          << QByteArray();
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

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeInput(input, dir.path());
    QVERIFY(!path.isEmpty());

    const CliRun list = runCli(dir.path(), {QStringLiteral("list"), path, section}, 120000, kAddressSpace);
    QVERIFY2(list.finished, "orvanta-cli list did not finish");
    QCOMPARE(list.exitCode, exitCode);
    QCOMPARE(list.out, listed);
    if (message.isEmpty())
        QCOMPARE(list.err, QByteArray());
    else
        QVERIFY2(list.err.contains(message), list.err.constData());

    const CliRun resave = runCli(dir.path(), {QStringLiteral("resave"), path, section}, 120000, kAddressSpace);
    QVERIFY2(resave.finished, "orvanta-cli resave did not finish");
    QCOMPARE(resave.exitCode, exitCode);
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    if (exitCode != 0) {
        QVERIFY(!QFile::exists(config));
        return;
    }
    const CliRun again = runCli(dir.path(), {QStringLiteral("list"), config, section});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, listed);
    QCOMPARE(again.err, QByteArray());
}

// The longest argument a process can be given is 128 KiB; the reader itself takes a path of 1 MB.
void TestBadInput::longPath()
{
    const QString huge(1024 * 1024, u'a');
    const ConfigurationFile file = ConfigurationFile::load(QStringLiteral("/tmp/") + huge);
    QVERIFY(!file.isReadable());
    QVERIFY(!file.errorString().isEmpty());

    QTemporaryDir dir;
    const CliRun run = runCli(dir.path(), {QStringLiteral("list"), QString(120000, u'a'), QStringLiteral("main")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("orvanta-cli: cannot read"), run.err.left(200).constData());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Config.xml"))));
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
