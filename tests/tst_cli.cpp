#include "clirun.h"
#include "testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orvanta::test;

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
    QTest::newRow("edit the last row with defaults") << QStringList{QStringLiteral("edit"), QStringLiteral("main"), QStringLiteral("2"),
                                                                    QStringLiteral("Text9")}
                                                     << QByteArray("Number3\tСумма\tНет\nText9\t***\t***\n");
    QTest::newRow("edit the first row") << QStringList{QStringLiteral("edit"), QStringLiteral("main"), QStringLiteral("1"),
                                                       QStringLiteral("Text11"), QStringLiteral("Имя"), QStringLiteral("Да")}
                                        << QByteArray("Text11\tИмя\tДа\nText4\t***\tДа\n");
    QTest::newRow("edit a journal row") << QStringList{QStringLiteral("edit"), QStringLiteral("journal"), QStringLiteral("2"),
                                                       QStringLiteral("Date3"), QStringLiteral("Когда")}
                                        << QByteArray("Text1\tФамилия\nDate3\tКогда\n");
    QTest::newRow("move down") << QStringList{QStringLiteral("move"), QStringLiteral("main"), QStringLiteral("1"), QStringLiteral("2")}
                               << QByteArray("Text4\t***\tДа\nNumber3\tСумма\tНет\n");
    QTest::newRow("move up") << QStringList{QStringLiteral("move"), QStringLiteral("journal"), QStringLiteral("2"), QStringLiteral("1")}
                             << QByteArray("Date2\tДата & время\nText1\tФамилия\n");
    QTest::newRow("move onto itself") << QStringList{QStringLiteral("move"), QStringLiteral("additional"), QStringLiteral("1"),
                                                     QStringLiteral("1")}
                                      << QByteArray("Number1\tКод\n");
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
    QTest::newRow("unknown command") << args({"rename", "main"}) << 2 << QByteArray("unknown command");
    QTest::newRow("row out of range") << args({"delete", "main", "3"}) << 2 << QByteArray("out of range");
    QTest::newRow("row zero") << args({"delete", "main", "0"}) << 2 << QByteArray("out of range");
    QTest::newRow("row not a number") << args({"delete", "main", "x"}) << 2 << QByteArray("out of range");
    QTest::newRow("after out of range") << args({"add", "main", "T", "--after", "3"}) << 2 << QByteArray("out of range");
    QTest::newRow("empty data code") << args({"add", "main", ""}) << 2 << QByteArray("data code is empty");
    QTest::newRow("dictionary without one") << args({"add", "journal", "T", "n", "Да"}) << 2 << QByteArray("no dictionary");
    QTest::newRow("text outside code page 1251") << args({"add", "main", "T", "名前"}) << 2 << QByteArray("code page 1251");
    QTest::newRow("edit row out of range") << args({"edit", "main", "3", "T"}) << 2 << QByteArray("row 3 is out of range");
    QTest::newRow("edit row zero") << args({"edit", "journal", "0", "T"}) << 2 << QByteArray("row 0 is out of range");
    QTest::newRow("edit empty data code") << args({"edit", "main", "1", ""}) << 2 << QByteArray("data code is empty");
    QTest::newRow("edit dictionary without one") << args({"edit", "additional", "1", "T", "n", "Да"}) << 2
                                                 << QByteArray("no dictionary");
    QTest::newRow("edit text outside code page 1251") << args({"edit", "main", "1", "T", "n", "名"}) << 2
                                                      << QByteArray("code page 1251");
    QTest::newRow("edit without a code") << args({"edit", "main", "1"}) << 2 << QByteArray("wrong number of arguments");
    QTest::newRow("move row out of range") << args({"move", "main", "3", "1"}) << 2 << QByteArray("row 3 is out of range");
    QTest::newRow("move target out of range") << args({"move", "main", "1", "3"}) << 2
                                              << QByteArray("target row 3 is out of range (1 to 2)");
    QTest::newRow("move target zero") << args({"move", "additional", "1", "0"}) << 2 << QByteArray("target row 0 is out of range");
    QTest::newRow("move target not a number") << args({"move", "journal", "1", "-"}) << 2 << QByteArray("out of range");
    QTest::newRow("move without a target") << args({"move", "main", "1"}) << 2 << QByteArray("wrong number of arguments");
    QTest::newRow("empty section, edit") << args({"edit", "main", "1", "T"}) << 2 << QByteArray("section main has no rows to edit");
    QTest::newRow("empty section, move") << args({"move", "additional", "1", "1"}) << 2
                                         << QByteArray("section additional has no rows to move");
    QTest::newRow("missing file for move") << args({"move", "main", "1", "2"}) << 1 << QByteArray("no such file");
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
    if (QByteArray(QTest::currentDataTag()).startsWith("empty section"))
        file = QStringLiteral(ORVANTA_TEST_DATA "/empty.xml");
    if (QByteArray(QTest::currentDataTag()) == "missing file for move")
        file = m_dir->filePath(QStringLiteral("missing.xml"));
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
    QByteArray bytes = exampleFile();
    bytes[100] = '\0';
    QVERIFY(writeAll(source(), bytes));
    const CliRun r = run({QStringLiteral("list"), source(), QStringLiteral("journal")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.contains("Error file"));
    QCOMPARE(r.out, QByteArray()); // the text is cut inside the root: nothing well-formed is left
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
