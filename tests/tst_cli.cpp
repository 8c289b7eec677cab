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
    void check_data();
    void check();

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
    QTest::newRow("check with a section") << args({"check", "main"}) << 2 << QByteArray("wrong number of arguments");
    QTest::newRow("check of a missing file") << args({"check"}) << 1 << QByteArray("no such file");
}

void TestCli::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QStringList args = arguments;
    QString file = source();
    if (QByteArray(QTest::currentDataTag()).startsWith("missing file")
        || QByteArray(QTest::currentDataTag()) == "check of a missing file")
        file = m_dir->filePath(QStringLiteral("missing.xml"));
    if (QByteArray(QTest::currentDataTag()) == "folder")
        file = m_dir->path();
    if (QByteArray(QTest::currentDataTag()).startsWith("empty section"))
        file = QStringLiteral(ORVANTA_TEST_DATA "/empty.xml");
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
    QByteArray expected = source().toUtf8() + ":11:10: error: Start-end tags mismatch\n";
    if (writes)
        expected += "Couldn't create the file!\n";
    QCOMPARE(r.err, expected);
    QCOMPARE(readAll(config()), old);
}

void TestCli::check_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // "LINE:COLUMN: what", on stdout, or stderr for exit 1

    QTest::newRow("the example: every save writes it back") << exampleFile() << 0 << QStringList{};
    QTest::newRow("comment and processing instruction")
        << exampleWith("<POS2>\r\n", "<POS2>\r\n<!-- note --><?app x?>\r\n") << 3
        << QStringList{QStringLiteral("10:1: comment is not written back"),
                       QStringLiteral("10:14: processing instruction <?app?> is not written back")};
    QTest::newRow("elements no save writes")
        << exampleWith("</POS3>\r\n", "<X>1</X>\r\n<P2>second</P2>\r\n</POS3>\r\n<POS1/>\r\n") << 3
        << QStringList{QStringLiteral("20:1: element <X> is not written back"),
                       QStringLiteral("21:1: a second <P2> is not read"),
                       QStringLiteral("23:1: a second <POS1> is not read")};
    QTest::newRow("text in a section and behind the root")
        << exampleWith("<POS3>\r\n", "<POS3>\r\nnote\r\n") + "trailer" << 3
        << QStringList{QStringLiteral("18:1: text in <POS3> is not written back"),
                       QStringLiteral("23:1: text behind the root's end is not read")};
    QTest::newRow("fields behind the end of a section")
        << exampleWith("<P3>Фамилия</P3>", "<P3/>") << 3
        << QStringList{QStringLiteral("6:1: field 2 of the Journal section (POS1) stands behind the section's end; "
                                      "no save writes it")};
    QTest::newRow("field without a data code")
        << exampleWith("<P1>Number1</P1>", "<P1/>") << 3
        << QStringList{QStringLiteral("18:1: field 1 of the Additional section (POS3) has no data code; "
                                      "no save writes it")};
    QString wide = orvanta::fromCp1251(exampleFile());
    wide.replace(QStringLiteral("Код"), QStringLiteral("К\u4e2dд"));
    QTest::newRow("characters turned into ?") << utf16WithMark(wide) << 3
        << QStringList{QStringLiteral("19:6: character U+4E2D is not in code page 1251 and becomes \"?\"")};
    QTest::newRow("text behind a zero byte") << exampleFile() + QByteArray("\0tail", 5) << 3
        << QStringList{QStringLiteral("22:1: text behind a zero byte is dropped")};
    QTest::newRow("UTF-16 alone") << utf16WithMark(orvanta::fromCp1251(exampleFile())) << 3
        << QStringList{QStringLiteral("1:1: the text is UTF-16; a save writes code page 1251")};
    QTest::newRow("layout: LF line ends") << QByteArray(exampleFile()).replace("\r\n", "\n") << 3
        << QStringList{QStringLiteral("1:46: layout differs from what a save writes")};
    QTest::newRow("layout: indentation") << exampleWith("<P1>Number3</P1>", "  <P1>Number3</P1>") << 3
        << QStringList{QStringLiteral("10:1: layout differs from what a save writes")};
    QTest::newRow("layout: another declaration") << exampleWith(kDeclaration, "<?xml version=\"1.0\"?>") << 3
        << QStringList{QStringLiteral("1:20: layout differs from what a save writes")};
    QTest::newRow("layout: an attribute") << exampleWith("<POS3>", "<POS3 a=\"1\">") << 3
        << QStringList{QStringLiteral("17:6: layout differs from what a save writes")};
    QTest::newRow("layout: sections in another order")
        << crlf({kDeclaration, "<ZIRErire>VudaDov<POS2/>", "<POS1>", "<P1>1</P1>", "</POS1>", "<POS3/>", "</ZIRErire>"})
        << 3 << QStringList{QStringLiteral("2:22: layout differs from what a save writes")};
    QTest::newRow("not well-formed") << exampleWith("</POS2>", "</POS>") << 1
        << QStringList{QStringLiteral("16:1: error: Start-end tags mismatch")};
}

// Would a save change the file? Each finding at its place.
void TestCli::check()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QVERIFY(writeAll(source(), bytes));
    const CliRun r = run({QStringLiteral("check"), source()});
    QCOMPARE(r.exitCode, exitCode);
    QStringList expected;
    for (const QString &line : lines)
        expected << source() + u':' + line;
    const QString output = QString::fromUtf8(exitCode == 1 ? r.err : r.out);
    QCOMPARE(output.split(u'\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(exitCode == 1 ? r.out : r.err, QByteArray());
    QVERIFY(!QFile::exists(config()));
    QCOMPARE(readAll(source()), bytes);

    // What check passes, every save writes back byte for byte.
    if (exitCode == 0) {
        for (const char *section : {"main", "journal", "additional"}) {
            QCOMPARE(run({QStringLiteral("resave"), source(), QLatin1String(section)}).exitCode, 0);
            QCOMPARE(readAll(config()), bytes);
        }
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
