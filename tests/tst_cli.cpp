#include "clirun.h"
#include "testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta::test;

namespace {

// The example file with `from` replaced by `to`, in code page 1251.
QByteArray exampleWith(const char *from, const char *to)
{
    QByteArray bytes = exampleFile();
    const QByteArray what = cp(from);
    if (!bytes.contains(what))
        return QByteArray("example lacks ") + what;
    return bytes.replace(what, cp(to));
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void list_data();
    void list();
    void changes_data();
    void changes();
    void refusals_data();
    void refusals();
    void writeFailure();
    void cutShortWarns();
    void malformedFile_data();
    void malformedFile();

private:
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    QString source() const { return m_dir->filePath(QStringLiteral("fields.xml")); }
    QString config() const { return m_dir->filePath(QStringLiteral("Config.xml")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(writeAll(source(), exampleFile()));
}

void TestCli::list_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("main") << QStringLiteral("main") << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\n");
    QTest::newRow("journal") << QStringLiteral("journal") << QByteArray("Text1\tФамилия\nDate2\tДата & время\n");
    QTest::newRow("additional") << QStringLiteral("additional") << QByteArray("Number1\tКод\n");
}

void TestCli::list()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, output);
    const CliRun r = run({QStringLiteral("list"), source(), section});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, output);
    QCOMPARE(r.err, QByteArray());
    QVERIFY(!QFile::exists(config()));
}

void TestCli::changes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("listed"); // the section after the change, as list prints it
    QTest::newRow("resave") << QStringList{QStringLiteral("resave"), QStringLiteral("main")}
                            << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\n");
    QTest::newRow("add at the end with defaults") << QStringList{QStringLiteral("add"), QStringLiteral("main"), QStringLiteral("Text3")}
                                                  << QByteArray("Number3\tСумма\tНет\nText4\t***\tДа\nText3\t***\t***\n");
    QTest::newRow("add at the top") << QStringList{QStringLiteral("add"), QStringLiteral("journal"), QStringLiteral("Text3"),
                                                   QString::fromUtf8("Имя\tс табом"), QStringLiteral("--after"), QStringLiteral("0")}
                                    << QByteArray("Text3\tИмя\\tс табом\nText1\tФамилия\nDate2\tДата & время\n");
    QTest::newRow("add after row 1") << QStringList{QStringLiteral("add"), QStringLiteral("main"), QStringLiteral("X"),
                                                    QStringLiteral("x"), QStringLiteral("Нет"), QStringLiteral("--after"), QStringLiteral("1")}
                                     << QByteArray("Number3\tСумма\tНет\nX\tx\tНет\nText4\t***\tДа\n");
    QTest::newRow("delete row 2") << QStringList{QStringLiteral("delete"), QStringLiteral("journal"), QStringLiteral("2")}
                                  << QByteArray("Text1\tФамилия\n");
}

void TestCli::changes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, listed);
    QStringList args = arguments;
    args.insert(1, source());
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(readAll(source()), exampleFile());
    const CliRun after = run({QStringLiteral("list"), config(), arguments.at(1)});
    QCOMPARE(after.out, listed);
    // The other sections came along unchanged.
    for (const char *other : {"main", "journal", "additional"}) {
        if (arguments.at(1) != QLatin1String(other)) {
            QCOMPARE(run({QStringLiteral("list"), config(), QLatin1String(other)}).out,
                     run({QStringLiteral("list"), source(), QLatin1String(other)}).out);
        }
    }
}

void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    const auto args = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *a : list)
            out << QString::fromUtf8(a);
        return out;
    };
    QTest::newRow("unknown section") << args({"list", "other"}) << 2 << QByteArray("unknown section");
    QTest::newRow("unknown command") << args({"move", "main"}) << 2 << QByteArray("unknown command");
    QTest::newRow("row out of range") << args({"delete", "main", "3"}) << 2 << QByteArray("out of range");
    QTest::newRow("row zero") << args({"delete", "main", "0"}) << 2 << QByteArray("out of range");
    QTest::newRow("row not a number") << args({"delete", "main", "x"}) << 2 << QByteArray("out of range");
    QTest::newRow("after out of range") << args({"add", "main", "T", "--after", "3"}) << 2 << QByteArray("out of range");
    QTest::newRow("empty data code") << args({"add", "main", ""}) << 2 << QByteArray("data code is empty");
    QTest::newRow("dictionary without one") << args({"add", "journal", "T", "n", "Да"}) << 2 << QByteArray("no dictionary");
    QTest::newRow("text outside code page 1251") << args({"add", "main", "T", "名前"}) << 2 << QByteArray("code page 1251");
    QTest::newRow("missing file") << args({"list", "main"}) << 1 << QByteArray("no such file");
    QTest::newRow("folder") << args({"resave", "main"}) << 1 << QByteArray("not a regular file");
}

void TestCli::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QStringList args = arguments;
    QString file = source();
    if (QByteArray(QTest::currentDataTag()) == "missing file")
        file = m_dir->filePath(QStringLiteral("missing.xml"));
    if (QByteArray(QTest::currentDataTag()) == "folder")
        file = m_dir->path();
    args.insert(1, file);
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!QFile::exists(config()));
}

// Config.xml being a folder makes the replacement fail even for root.
void TestCli::writeFailure()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Config.xml")));
    const CliRun r = run({QStringLiteral("add"), source(), QStringLiteral("main"), QStringLiteral("T")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Couldn't create the file!"), r.err.constData());
    QVERIFY(QFileInfo(config()).isDir());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
}

void TestCli::cutShortWarns()
{
    QVERIFY(writeAll(source(), exampleFile() + QByteArray(1, '\0') + QByteArray(800, ' ')));
    const CliRun r = run({QStringLiteral("list"), source(), QStringLiteral("additional")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.contains("Error file"));
    QCOMPARE(r.out, QByteArray("Number1\tКод\n"));
}

void TestCli::malformedFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE is inserted second
    QTest::addColumn<bool>("writes");
    QTest::newRow("list") << QStringList{QStringLiteral("list"), QStringLiteral("main")} << false;
    QTest::newRow("resave") << QStringList{QStringLiteral("resave"), QStringLiteral("journal")} << true;
    QTest::newRow("add") << QStringList{QStringLiteral("add"), QStringLiteral("main"), QStringLiteral("T")} << true;
    QTest::newRow("delete") << QStringList{QStringLiteral("delete"), QStringLiteral("additional"), QStringLiteral("1")}
                            << true;
}

// Saving over a file that is not well-formed would lose it: an error with its place, and
// Config.xml left as it was.
void TestCli::malformedFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, writes);
    QVERIFY(writeAll(source(), exampleWith("<P2>Сумма</P2>", "<P2>Сумма</P3>")));
    const QByteArray old = "old Config.xml\r\n";
    QVERIFY(writeAll(config(), old));
    QStringList args = arguments;
    args.insert(1, source());
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QByteArray expected = source().toUtf8() + ":11:12: error: Start-end tags mismatch\n";
    if (writes)
        expected += "Couldn't create the file!\n";
    QCOMPARE(r.err, expected);
    QCOMPARE(readAll(config()), old);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
