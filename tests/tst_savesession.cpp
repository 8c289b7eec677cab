#include "clirun.h"
#include "codepage.h"
#include "configurationcheck.h"
#include "configurationfile.h"
#include "configurationlock.h"
#include "filereplacement.h"
#include "private/savefaults.h"
#include "savesession.h"
#include "testsystem.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace orvanta;
using namespace orvanta::test;

Q_DECLARE_METATYPE(CheckFinding::Kind)
Q_DECLARE_METATYPE(QVector<orvanta::Section>)

class TestSaveSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lossesAreCheck_data();
    void lossesAreCheck();
    void checkNamesInTheirOwnLetters();
    void unchangedSaveTouchesNothing_data();
    void unchangedSaveTouchesNothing();
    void sessionTellsWhetherItChanged();
    void exportRefusals_data();
    void exportRefusals();
    void busyLock_data();
    void busyLock();
    void unsafeValuesAreRefused_data();
    void unsafeValuesAreRefused();
    void unreadableSourceIsTold();
    void severalSectionsInOneCommit_data();
    void severalSectionsInOneCommit();
    void severalSectionsRefusedWhole();
    void commitWithoutTheLockWritesNothing();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
    CliRun run(const QStringList &arguments) const { return runCli(m_dir->path(), arguments); }
    // QDir::System makes a FIFO show up in the list; exportRefusals relies on that when it
    // compares the folder before and after.
    QStringList entries() const { return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System); }

    // Held by pointer so that init() can replace it: dropping the old QTemporaryDir deletes its
    // folder with everything the previous test left.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row, so every row starts
// in an empty folder of its own.
void TestSaveSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The example with `what` put in front of `before`.
static QByteArray exampleWithInserted(const char *before, const QByteArray &what)
{
    QByteArray bytes = exampleFile();
    // The first occurrence counts, and the new bytes go directly in front of it, so `what` has to
    // bring its own line end where it is to stand on a line of its own.
    const qsizetype at = bytes.indexOf(before);
    Q_ASSERT(at >= 0);
    return bytes.insert(at, what);
}

// The example with all lines between the element's opening and closing tags replaced by `lines`;
// the tags themselves stay. The element must be in the example, with its opening tag at the end of
// a line, since the search includes the CR LF.
static QByteArray exampleWithSection(const char *element, const QByteArray &lines)
{
    QByteArray bytes = exampleFile();
    const QByteArray open = QByteArray("<") + element + ">\r\n";
    const QByteArray close = QByteArray("</") + element + ">";
    const qsizetype from = bytes.indexOf(open) + open.size();
    return bytes.replace(from, bytes.indexOf(close) - from, lines);
}

void TestSaveSession::lossesAreCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CheckFinding::Kind>("kind");
    // A mask of section bits: a set bit means that saving that section would drop the finding.
    QTest::addColumn<unsigned>("lostBy");
    QTest::addColumn<QString>("element"); // as told, in its own letters; empty for none

    using Kind = CheckFinding::Kind;
    const unsigned all = CheckFinding::kAllSections;
    // Findings about a single field are expected only when its own section is saved; the other
    // rows are expected whichever section is saved.
    const unsigned additional = CheckFinding::sectionBit(Section::Additional);
    QTest::newRow("comment") << exampleWithInserted("<P4>Text4", "<!-- a note -->\r\n") << Kind::Comment << all << QString();
    QTest::newRow("far value element") << exampleWithInserted("</POS3>", "<P5000>X</P5000>\r\n") << Kind::FarValue << all
                                       << QStringLiteral("P5000");
    // The only value element of the section is far: no field is read at all.
    QTest::newRow("only a far value element") << exampleWithSection("POS3", "<P5000>X</P5000>\r\n") << Kind::FarValue << all
                                              << QStringLiteral("P5000");
    // This section takes two values a field, code then name. P1 and P2 are thus a name with an
    // empty code, and the whole field Number1 follows, so the nameless code is not simply the end
    // of the list.
    QTest::newRow("field without a code")
            << exampleWithSection("POS3", crlf({"<P1/>", "<P2>Имя</P2>", "<P3>Number1</P3>", "<P4>Код</P4>"}))
            << Kind::FieldWithoutCode << additional << QString();
    // The empty name of Number1 ends the section: Text2 stands behind it.
    QTest::newRow("field behind the end")
            << exampleWithSection("POS3", crlf({"<P1>Number1</P1>", "<P2/>", "<P3>Text2</P3>", "<P4>Имя</P4>"}))
            << Kind::FieldBehindEnd << additional << QString();
    // For an instruction the element told is its target, "note", without the text behind it.
    QTest::newRow("processing instruction") << exampleWithInserted("<P2>Text1", "<?note x?>\r\n")
                                            << Kind::ProcessingInstruction << all << QStringLiteral("note");
    QTest::newRow("unknown element") << exampleWithInserted("</ZIRErire>", "<POS4/>\r\n") << Kind::Element << all
                                     << QStringLiteral("POS4");
    QTest::newRow("unknown element, Cyrillic") << exampleWithInserted("</ZIRErire>", cp("<Поле/>\r\n")) << Kind::Element
                                               << all << QStringLiteral("Поле");
}

// What the session says a section's save loses is what check says of that section, nothing else.
void TestSaveSession::lossesAreCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CheckFinding::Kind, kind);
    QFETCH(unsigned, lostBy);
    QFETCH(QString, element);

    const QString config = path("Config.xml");
    QVERIFY(writeAll(config, bytes));
    const QVector<CheckFinding> checked = checkConfiguration(bytes, ConfigurationFile::fromBytes(bytes));
    for (const SectionFormat &format : kSectionFormats) {
        SaveSession session(config);
        QVERIFY(session.lock());
        QVERIFY2(session.read(config), qPrintable(session.result().errorString));
        const QVector<CheckFinding> losses = session.losses(format.section);
        QVector<CheckFinding> expected;
        std::copy_if(checked.cbegin(), checked.cend(), std::back_inserter(expected),
                     [&](const CheckFinding &f) { return f.losesFor(format.section); });
        QCOMPARE(losses.size(), expected.size());
        for (qsizetype i = 0; i < losses.size(); ++i) {
            QCOMPARE(losses.at(i).offset, expected.at(i).offset);
            QCOMPARE(losses.at(i).what, expected.at(i).what);
            QCOMPARE(losses.at(i).kind, expected.at(i).kind);
        }
        const auto told = std::find_if(losses.cbegin(), losses.cend(), [&](const CheckFinding &f) { return f.kind == kind; });
        QCOMPARE(told != losses.cend(), bool(lostBy & CheckFinding::sectionBit(format.section)));
        if (told != losses.cend()) {
            QCOMPARE(told->element, element);
            if (!element.isEmpty() && kind != CheckFinding::Kind::FarValue)
                QVERIFY2(told->what.contains(element), qPrintable(told->what));
        }
    }
    // The commit finds the same in the build it writes, and a gate that refuses writes nothing.
    for (const SectionFormat &format : kSectionFormats) {
        SaveSession session(config);
        QVERIFY(session.lock());
        QVERIFY(session.read(config));
        SectionRows rows = session.listed(format.section);
        FieldRow added;
        added.dataCode = "Added";
        added.name = "a";
        added.dictionary = "b";
        rows.append(added);
        QVector<CheckFinding> told;
        bool asked = false;
        const SaveResult &result = session.commit(format.section, rows, [&](const QVector<CheckFinding> &losses) {
            asked = true;
            told = losses;
            return false;
        });
        QCOMPARE(asked, !session.losses(format.section).isEmpty());
        QCOMPARE(told.size(), session.losses(format.section).size());
        QCOMPARE(session.lossesRefused(), asked);
        QCOMPARE(result.saved, !asked);
        if (result.saved)
            QVERIFY(writeAll(config, bytes));
        QCOMPARE(readAll(config), bytes);
    }
    // The file as check found it: nothing above wrote it.
    QCOMPARE(readAll(config), bytes);
}

// The same finding through the program. The output is compared with the literal byte for byte, so
// the Cyrillic name must be printed as itself, not as an escape or a replacement character. Exit
// code 3 is how check says that it found something.
void TestSaveSession::checkNamesInTheirOwnLetters()
{
    QVERIFY(writeAll(path("Config.xml"), exampleWithInserted("</ZIRErire>", cp("<Поле/>\r\n"))));
    const CliRun r = run({QStringLiteral("check"), path("Config.xml")});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.out.contains("element <Поле> is not written back"), r.out.constData());
}

void TestSaveSession::unchangedSaveTouchesNothing_data()
{
    // FILE and CSV are placeholders because Qt Test runs the data function before init(), when the
    // folder of the row does not exist yet.
    QTest::addColumn<QStringList>("arguments"); // after FILE's place, "CSV" for the export of main
    QTest::addColumn<bool>("changes");

    QTest::newRow("resave main") << QStringList{QStringLiteral("resave"), QStringLiteral("FILE"), QStringLiteral("main")} << false;
    QTest::newRow("resave journal") << QStringList{QStringLiteral("resave"), QStringLiteral("FILE"), QStringLiteral("journal")} << false;
    QTest::newRow("edit to the same name")
            << QStringList{QStringLiteral("edit"), QStringLiteral("FILE"), QStringLiteral("main"), QStringLiteral("1"),
                           QStringLiteral("--name"), QStringLiteral("Сумма")} << false;
    QTest::newRow("move onto itself") << QStringList{QStringLiteral("move"), QStringLiteral("FILE"), QStringLiteral("main"),
                                                     QStringLiteral("2"), QStringLiteral("2")} << false;
    QTest::newRow("import of its own export") << QStringList{QStringLiteral("import"), QStringLiteral("FILE"),
                                                             QStringLiteral("main"), QStringLiteral("CSV")} << false;
    // The counterpart of the rows above: it shows that the comparisons of bytes and time do notice
    // a real write.
    QTest::newRow("edit to another name")
            << QStringList{QStringLiteral("edit"), QStringLiteral("FILE"), QStringLiteral("main"), QStringLiteral("1"),
                           QStringLiteral("--name"), QStringLiteral("Итог")} << true;
}

// A writing command that would write what the file holds leaves the file itself alone: the same
// file (not a copy under its name) with its time.
void TestSaveSession::unchangedSaveTouchesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, changes);

    const QString config = path("Config.xml");
    QVERIFY(writeAll(config, exampleFile()));
    // Exported for every row, though only the import uses it, and before the folder is listed, so
    // that main.csv belongs to the expected names.
    const CliRun exported = run({QStringLiteral("export"), config, QStringLiteral("main"), QStringLiteral("-o"), path("main.csv")});
    QCOMPARE(exported.exitCode, 0);
    // Far in the past and on a whole second: a write made now cannot give the same time, and a
    // file system with coarse times can still store it.
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        // setFileTime needs an open file, and ReadWrite opens it without truncating. The block
        // closes it before the program runs.
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QByteArray identity = fileIdentity(config);
    // Two empty identities would compare equal below and prove nothing.
    QVERIFY(!identity.isEmpty());
    const QStringList before = entries();

    arguments.replaceInStrings(QStringLiteral("FILE"), config);
    arguments.replaceInStrings(QStringLiteral("CSV"), path("main.csv"));
    const CliRun r = run(arguments);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(entries(), before);
    const QFileInfo after(config);
    if (changes) {
        QVERIFY(readAll(config) != exampleFile());
        QVERIFY(after.lastModified().toUTC() != old);
        return;
    }
    // Equal bytes alone would also fit a file rewritten with the same content; the identity and
    // the time after it rule that out.
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(fileIdentity(config), identity);
    QCOMPARE(after.lastModified().toUTC(), old);
}

// The session's own word on it, for a target that is the source and for another file.
void TestSaveSession::sessionTellsWhetherItChanged()
{
    const QString config = path("Config.xml");
    const QString copy = path("copy.xml");
    QVERIFY(writeAll(config, exampleFile()));
    QVERIFY(writeAll(copy, exampleFile()));
    const SectionRows listed = ConfigurationFile::fromBytes(exampleFile()).listedFields(Section::MainForm);
    SectionRows edited = listed;
    edited.removeLast();
    // The order matters: config is the source of every case, so the case that changes it comes
    // last. Likewise copy is saved unchanged before the case that shortens it.
    const struct { const QString &target; const SectionRows &rows; bool changed; } cases[] = {
        {config, listed, false}, {copy, listed, false}, {copy, edited, true}, {config, edited, true},
    };
    for (const auto &c : cases) {
        const QByteArray before = readAll(c.target);
        SaveSession session(c.target);
        QVERIFY(session.lock());
        QVERIFY(session.read(config));
        QCOMPARE(session.targetFingerprint(), FileFingerprint::of(before));
        const SaveResult &result = session.commit(Section::MainForm, c.rows);
        // A save with nothing to write still counts as saved; only `changed` tells whether the
        // target was written.
        QVERIFY2(result.saved, qPrintable(result.errorString));
        QCOMPARE(result.changed, c.changed);
        QCOMPARE(readAll(c.target) != before, c.changed);
        QCOMPARE(result.targetPath, QFileInfo(c.target).absoluteFilePath());
    }
    // A source read before, its bytes not kept: the target is read to compare with.
    const QByteArray identity = fileIdentity(config);
    SaveSession session(config);
    QVERIFY(session.lock());
    // Takes the place of read(). By now config holds the shortened rows, and committing just what
    // the session lists must come out as unchanged.
    session.use(config, ConfigurationFile::fromBytes(readAll(config)), {});
    const SaveResult &result = session.commit(Section::MainForm, session.listed(Section::MainForm));
    QVERIFY(result.saved);
    QVERIFY(!result.changed);
    QCOMPARE(fileIdentity(config), identity);
}

enum class Refused { Fifo, Folder, ReadOnly };
Q_DECLARE_METATYPE(Refused)

void TestSaveSession::exportRefusals_data()
{
    QTest::addColumn<Refused>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << Refused::Fifo << QStringLiteral("it is a FIFO, not a regular file");
    QTest::newRow("folder") << Refused::Folder << QStringLiteral("it is a folder, not a regular file");
    // Only the beginning of the reason: the error is compared as a prefix, so whatever follows
    // these words is left open.
    QTest::newRow("read-only file") << Refused::ReadOnly << QStringLiteral("the file is read-only");
}

// export -o writes as every save does: what no save may replace is refused and left as it was.
void TestSaveSession::exportRefusals()
{
    QFETCH(Refused, kind);
    QFETCH(QString, reason);

    QVERIFY(writeAll(path("Config.xml"), exampleFile()));
    const QString target = path("out.csv");
    const QByteArray held = "code,name\r\n";
    switch (kind) {
    case Refused::Fifo:
        ORVANTA_SKIP_WITHOUT(Facility::Fifo);
        QVERIFY(makeFifo(target));
        break;
    case Refused::Folder:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out.csv")));
        break;
    case Refused::ReadOnly:
        QVERIFY(writeAll(target, held));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        break;
    }
    const QStringList before = entries();
    const CliRun r = run({QStringLiteral("export"), path("Config.xml"), QStringLiteral("main"), QStringLiteral("-o"), target});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("orvanta-cli: Couldn't create the file! (" + QDir::toNativeSeparators(target).toUtf8() + ": "
                              + reason.toUtf8()),
             r.err.constData());
    QCOMPARE(entries(), before);
    const QFileInfo after(target);
    switch (kind) {
    case Refused::Fifo:
        QVERIFY(after.exists() && !after.isFile() && !after.isDir());
        break;
    case Refused::Folder:
        QVERIFY(after.isDir());
        break;
    case Refused::ReadOnly:
        QCOMPARE(readAll(target), held);
        QVERIFY(!after.permissions().testFlag(QFileDevice::WriteOwner));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        break;
    }
}

void TestSaveSession::busyLock_data()
{
    QTest::addColumn<int>("triesBeforeRelease"); // -1: the holder never lets go
    QTest::newRow("the wait gives up") << -1;
    QTest::newRow("the holder lets go while waiting") << 2;
}

// While another writer holds the lock the session asks the caller's wait step, naming the
// holder; a step that gives up leaves everything as it was.
void TestSaveSession::busyLock()
{
    QFETCH(int, triesBeforeRelease);

    const QString config = path("Config.xml");
    QVERIFY(writeAll(config, exampleFile()));
    auto other = std::make_unique<ConfigurationLock>(config);
    QVERIFY(other->tryLock());
    const QStringList before = entries();

    SaveSession session(config);
    int asked = 0;
    const bool locked = session.lock([&](const ConfigurationLock &lock) {
        const std::optional<LockHolder> holder = lock.holder();
        [&] {
            QVERIFY(holder);
            QCOMPARE(holder->pid, QCoreApplication::applicationPid());
            QCOMPARE(holder->program, QCoreApplication::applicationName());
        }();
        if (++asked == triesBeforeRelease)
            other.reset();
        return triesBeforeRelease >= 0 || asked < 3;
    });
    if (triesBeforeRelease < 0) {
        QVERIFY(!locked);
        QCOMPARE(asked, 3);
        const SaveResult &result = session.result();
        QVERIFY(result.lockBusy);
        QVERIFY(result.lockHolder);
        QCOMPARE(result.lockHolder->pid, QCoreApplication::applicationPid());
        QVERIFY2(result.errorString.contains(QDir::toNativeSeparators(other->lockPath())), qPrintable(result.errorString));
        QCOMPARE(entries(), before);
        QCOMPARE(readAll(config), exampleFile());
        QVERIFY(other->isLocked());
        return;
    }
    QVERIFY2(locked, qPrintable(session.result().errorString));
    QCOMPARE(asked, triesBeforeRelease);
    QVERIFY(session.read(config));
    SectionRows rows = session.source().listedFields(Section::MainForm);
    rows.removeLast();
    QVERIFY(session.commit(Section::MainForm, rows).changed);
    // Held by the session: another writer finds it busy.
    ConfigurationLock late(config);
    QVERIFY(!late.tryLock());
    QVERIFY(late.isBusy());
}

void TestSaveSession::unsafeValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("saved");
    // The length is given because the literal holds a zero byte: without it QByteArray would stop
    // there and the value would be a plain "a".
    QTest::newRow("zero byte") << QByteArray("a\0b", 3) << false;
    QTest::newRow("U+0001") << QByteArray("a\x01") << false;
    QTest::newRow("U+001F") << QByteArray("\x1F") << false;
    // These three are control characters below U+0020 as well, but XML allows them, so a refusal
    // of the whole range would be wrong.
    QTest::newRow("TAB, CR and LF") << QByteArray("a\tb\r\nc") << true;
    QTest::newRow("DEL") << QByteArray("a\x7F") << true;
}

// A value no file can hold is refused before anything is written; the characters a file can
// hold are written.
void TestSaveSession::unsafeValuesAreRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, saved);

    const QString config = path("Config.xml");
    QVERIFY(writeAll(config, exampleFile()));
    const QStringList before = entries();
    SaveResult result;
    SectionRows rows;
    {
        // The session ends with this block, so the file and the folder are looked at after it has
        // let go. The result is copied out because commit() hands back a reference.
        SaveSession session(config);
        QVERIFY(session.lock());
        QVERIFY(session.read(config));
        rows = session.source().listedFields(Section::MainForm);
        // Index 1 is the second field; the error counts from one and has to say "field 2".
        rows[1].name = name;
        result = session.commit(Section::MainForm, rows);
    }
    QCOMPARE(result.saved, saved);
    if (saved) {
        // Read back equal to what was given, so TAB, CR and LF must survive the way through the
        // file without being normalised.
        QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rows);
        return;
    }
    QVERIFY2(result.errorString.contains(QStringLiteral("field 2")), qPrintable(result.errorString));
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(entries(), before);
}

// A source that cannot be read is told with its reason; a new file is written all the same, a
// target that is that source is not.
void TestSaveSession::unreadableSourceIsTold()
{
    const QString missing = path("missing.xml");
    {
        SaveSession fresh(path("Config.xml"));
        QVERIFY(fresh.lock());
        // A source that cannot be read does not make read() fail; the reason is kept in
        // sourceError instead. The target does not exist yet, so even a commit of no rows creates
        // it and counts as a change.
        QVERIFY(fresh.read(missing));
        QCOMPARE(fresh.result().sourcePath, missing);
        QCOMPARE(fresh.result().sourceError, QStringLiteral("no such file"));
        QVERIFY(fresh.commit(Section::MainForm, {}).changed);
    }

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.xml")));
    // Locks the same target as the session before, which is why that one stands in a block of its
    // own.
    SaveSession folder(path("Config.xml"));
    QVERIFY(folder.lock());
    QVERIFY(folder.read(path("folder.xml")));
    QCOMPARE(folder.result().sourceError, QStringLiteral("not a regular file"));
}

namespace {

FieldRow field(const char *code, const char *name, const char *dictionary = "")
{
    FieldRow row;
    row.dataCode = code;
    row.name = cp(name);
    row.dictionary = cp(dictionary);
    return row;
}

// The rows each section gets in the tests of several sections: the listed ones changed.
SectionRows changedRows(const ConfigurationFile &file, Section section)
{
    SectionRows rows = file.listedFields(section);
    switch (section) {
    case Section::MainForm: rows.append(field("Text9", "Новое", "Да")); break;
    case Section::Journal:
        if (rows.isEmpty())
            rows.append(field("Text2", "Имя"));
        else
            rows.removeFirst();
        break;
    case Section::Additional: rows.prepend(field("Date7", "Срок")); break;
    }
    return rows;
}

} // namespace

void TestSaveSession::severalSectionsInOneCommit_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QVector<Section>>("sections");

    // A journal field behind the section's end: only the journal's own save drops it, so the
    // order of single saves must not matter to the sections that carry it.
    const QByteArray behindEnd = exampleWithSection("POS1", "<P1>1</P1>\r\n<P2>Text1</P2>\r\n<P3/>\r\n"
                                                            "<P4>Date2</P4>\r\n<P5>x</P5>\r\n");
    const QVector<Section> all{Section::MainForm, Section::Journal, Section::Additional};
    QTest::newRow("all three") << exampleFile() << all;
    QTest::newRow("main form and additional") << exampleFile() << QVector<Section>{Section::MainForm, Section::Additional};
    QTest::newRow("all three, a field behind the journal's end") << behindEnd << all;
    QTest::newRow("main form and additional, a field behind the journal's end")
            << behindEnd << QVector<Section>{Section::Additional, Section::MainForm};
    QTest::newRow("all three, a new file") << QByteArray() << all;
}

// One commit of several sections writes the bytes that single commits of each give one after
// the other, under one lock and with one replacement of the file.
void TestSaveSession::severalSectionsInOneCommit()
{
    QFETCH(QByteArray, source);
    QFETCH(QVector<Section>, sections);

    const QString config = path("Config.xml");
    const QString oneByOne = path("one-by-one.xml");
    if (!source.isEmpty()) {
        QVERIFY(writeAll(config, source));
        QVERIFY(writeAll(oneByOne, source));
    }
    const ConfigurationFile read = ConfigurationFile::fromBytes(source);
    for (const Section section : sections) {
        SaveSession single(oneByOne);
        QVERIFY(single.lock());
        QVERIFY(single.read(oneByOne));
        QVERIFY2(single.commit(section, changedRows(read, section)).saved, qPrintable(single.result().errorString));
    }

    SavedSections saved;
    for (const Section section : sections)
        saved.set(section, changedRows(read, section));
    int replacements = 0;
    SaveSession session(config, SaveOptions{[&replacements](SaveStep step) {
        replacements += step == SaveStep::Commit;
        return false;
    }});
    QVERIFY(session.lock());
    QVERIFY(session.read(config));
    QCOMPARE(session.build(saved), readAll(oneByOne));
    const SaveResult &result = session.commit(saved);
    QVERIFY2(result.saved && result.changed, qPrintable(result.errorString));
    QCOMPARE(replacements, 1);
    QCOMPARE(readAll(config), readAll(oneByOne));
    // Written again, the same sections write nothing.
    QVERIFY(session.read(config));
    QVERIFY(session.commit(saved).saved);
    QVERIFY(!session.result().changed);
    QCOMPARE(replacements, 1);
}

// A commit of several sections is one: a value no file holds in the last of them, or what a save
// of any of them would lose, stops it before anything is written.
void TestSaveSession::severalSectionsRefusedWhole()
{
    const QString config = path("Config.xml");
    // A field of the journal stands behind its end: a journal save drops it, a main form save does not.
    const QByteArray source = exampleWithSection("POS1", "<P1>1</P1>\r\n<P2>Text1</P2>\r\n<P3/>\r\n"
                                                         "<P4>Date2</P4>\r\n<P5>x</P5>\r\n");
    QVERIFY(writeAll(config, source));
    const ConfigurationFile read = ConfigurationFile::fromBytes(source);
    const QStringList before = entries();

    SaveSession session(config);
    QVERIFY(session.lock());
    QVERIFY(session.read(config));
    SavedSections saved;
    saved.set(Section::MainForm, changedRows(read, Section::MainForm));
    saved.set(Section::Journal, changedRows(read, Section::Journal));
    SectionRows additional = changedRows(read, Section::Additional);
    additional[0].name = "a\x01";
    saved.set(Section::Additional, additional);
    const SaveResult &unsafe = session.commit(saved);
    QVERIFY(!unsafe.saved);
    QVERIFY2(unsafe.errorString.contains(QStringLiteral("field 1 of the POS3 section")), qPrintable(unsafe.errorString));
    QCOMPARE(readAll(config), source);

    // The main form alone loses nothing; with the journal, the field behind its end.
    QVERIFY(session.losses(SavedSections(Section::MainForm, {})).isEmpty());
    SavedSections both;
    both.set(Section::MainForm, changedRows(read, Section::MainForm));
    both.set(Section::Journal, changedRows(read, Section::Journal));
    const QVector<CheckFinding> losses = session.losses(both);
    QCOMPARE(losses.size(), 1);
    QCOMPARE(losses.at(0).kind, CheckFinding::Kind::FieldBehindEnd);
    QVector<CheckFinding> gated;
    session.commit(both, [&gated](const QVector<CheckFinding> &told) {
        gated = told;
        return false;
    });
    QVERIFY(session.lossesRefused());
    QVERIFY(!session.result().saved);
    QCOMPARE(gated.size(), 1);
    QCOMPARE(gated.at(0).kind, CheckFinding::Kind::FieldBehindEnd);
    QCOMPARE(readAll(config), source);
    QStringList now = entries();
    now.removeAll(QStringLiteral("Config.xml.lock"));
    QCOMPARE(now, before);
}

// Nothing is written without the target's lock held: not even a source taken without one.
void TestSaveSession::commitWithoutTheLockWritesNothing()
{
    const QString config = path("Config.xml");
    QVERIFY(writeAll(config, exampleFile()));
    const ConfigurationFile read = ConfigurationFile::fromBytes(exampleFile());
    SaveSession session(config);
    session.use(config, read, exampleFile());
    const SaveResult &result = session.commit(Section::MainForm, changedRows(read, Section::MainForm));
    QVERIFY(!result.saved);
    QCOMPARE(result.failure, FailureKind::BeingSaved);
    QVERIFY2(result.errorString.contains(QStringLiteral("lock")), qPrintable(result.errorString));
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(entries(), QStringList{QStringLiteral("Config.xml")});

    // Nor by a replacement of its own.
    ConfigurationLock lock(config);
    FileReplacement replacement(lock);
    QVERIFY(!replacement.open());
    QVERIFY(!replacement.write("text"));
    QVERIFY(!replacement.commit());
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(entries(), QStringList{QStringLiteral("Config.xml")});
}

// Runs with a QCoreApplication and needs no display; busyLock compares the lock holder with the
// name of this application.
QTEST_GUILESS_MAIN(TestSaveSession)
#include "tst_savesession.moc"
