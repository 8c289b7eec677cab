// What stands where a save writes Config.xml decides what the save may do: it replaces a regular
// file (through a symlink the file the link leads to, the link kept) or makes a new one, and
// refuses anything else, and a file its owner may not write, before anything is written. A file
// it replaces keeps its mode, owner and group, its access list and its extended attributes, and
// never gives anyone more access than before. Running out of memory is a failure like any other.

#include "clirun.h"
#include "configurationfile.h"
#include "configurationlock.h"
#include "configurationsave.h"
#include "private/saveconfiguration.h"
#include "savefault.h"
#include "savetarget.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <new>

using namespace orvanta;
using namespace orvanta::test;

Q_DECLARE_METATYPE(orvanta::test::TargetKind)

namespace {

enum class Via { Core, Cli };
// How Config.xml reaches what stands in its place.
enum class Link { None, To, Loop };

// What a folder holds: each entry with its kind, where a link leads, its permissions and a
// regular file's bytes. Two snapshots differ when anything in the folder changed.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : infos) {
        QString line = entry.fileName() + QStringLiteral(" %1 ").arg(int(entry.permissions()), 0, 16);
        if (entry.isSymLink())
            line += QStringLiteral("-> ") + entry.symLinkTarget();
        else if (entry.isDir())
            line += QStringLiteral("folder");
        else if (entry.isFile())
            line += QString::fromLatin1(QCryptographicHash::hash(readAll(entry.filePath()), QCryptographicHash::Sha1).toHex());
        else
            line += QStringLiteral("special");
        entries << line;
    }
    return entries;
}

// The absolute path SaveTarget names, its folder's symlinks resolved.
QString finalPath(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absoluteDir().canonicalPath()).filePath(info.fileName());
}

FieldRow addedRow()
{
    FieldRow added;
    added.dataCode = "Text9";
    added.name = cp("Новое");
    added.dictionary = cp("Да");
    return added;
}

// The Main form fields of the example with the one that `orvanta-cli add` gives.
SectionRows rowsWithAdded()
{
    SectionRows rows = ConfigurationFile::fromBytes(exampleFile()).listedFields(Section::MainForm);
    rows.append(addedRow());
    return rows;
}

// Adds the field to the Main form of `source`, a file in the folder of `config`, and writes
// `config`, through the save or through orvanta-cli run in that folder (so `config` must be its
// Config.xml). The result tells what happened; the CLI's is made from its exit code and message.
// orvanta-cli runs through `wrapper` (such as setpriv) when one is given.
SaveResult addField(Via via, const QString &source, const QString &config, const QStringList &wrapper = {})
{
    const QString folder = QFileInfo(config).absolutePath();
    if (via == Via::Core)
        return saveConfiguration(Section::MainForm, rowsWithAdded(), QDir(folder).filePath(source), config);
    const CliRun run = runCli(folder,
                              {QStringLiteral("add"), source, QStringLiteral("main"), QStringLiteral("Text9"),
                               QString::fromUtf8("Новое"), QString::fromUtf8("Да"), QStringLiteral("-o"),
                               QStringLiteral("Config.xml")},
                              kCliTimeoutMs, 0, wrapper);
    SaveResult result;
    result.saved = run.finished && run.exitCode == 0 && run.err.isEmpty();
    result.errorString = run.end == CliEnd::Exited ? QString::fromUtf8(run.err) : run.ending + u' ' + QString::fromUtf8(run.err);
    result.targetPath = QFileInfo(config).absoluteFilePath();
    return result;
}

// The message orvanta-cli gives for a save the core refuses with `reason`.
bool cliTells(const SaveResult &cli, const QString &config, const QString &reason)
{
    const QString absolute = QFileInfo(config).absoluteFilePath();
    return cli.errorString.startsWith(QStringLiteral("orvanta-cli: Couldn't create the file! ("))
        && (cli.errorString.contains(absolute) || cli.errorString.contains(QDir::toNativeSeparators(absolute)))
        && cli.errorString.contains(reason);
}

// The example in `config`, or in real.xml beside it with `config` a symlink to that. `*file` is
// the file that holds the bytes, empty when they could not be written, and `*own` its owner,
// group and mode. The result, for the test to skip with, tells why there is no symlink where
// the system makes none, or is `noOwnership` where the system keeps no owner, group and mode.
QString arrangeExample(const QString &config, bool throughLink, QString *file, Ownership *own, const char *noOwnership)
{
    const QString target = throughLink ? QFileInfo(config).dir().filePath(QStringLiteral("real.xml")) : config;
    if (!writeAll(target, exampleFile()))
        return QString();
    if (throughLink) {
        const QString why = makeSymlink(QStringLiteral("real.xml"), config);
        if (!why.isEmpty())
            return why;
    }
    *file = target;
    *own = ownershipOf(target);
    return own->owner < 0 ? QString::fromLatin1(noOwnership) : QString();
}

// What `setfacl ARGUMENTS` says, empty where it did what was asked.
QString setAccessList(const QStringList &arguments)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), arguments);
    if (!setfacl.waitForFinished(30000) || setfacl.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("setfacl did not run");
    return setfacl.exitCode() == 0 ? QString() : QString::fromLocal8Bit(setfacl.readAllStandardError()).trimmed();
}

// What the system keeps of a file's access: its access list (none: empty), its mode, a user attribute.
struct Access
{
    QByteArray accessList;
    qint64 mode = -1;
    QByteArray userAttribute;
    bool hasUserAttribute = false;
    friend bool operator==(const Access &a, const Access &b)
    {
        return a.accessList == b.accessList && a.mode == b.mode && a.userAttribute == b.userAttribute
            && a.hasUserAttribute == b.hasUserAttribute;
    }
};

constexpr const char *kAccessList = "system.posix_acl_access";
constexpr const char *kUserAttribute = "user.orvanta.test";

Access accessOf(const QString &path)
{
    Access access;
    if (!readAttribute(path, kAccessList, &access.accessList))
        access.accessList.clear();
    access.mode = ownershipOf(path).mode;
    access.hasUserAttribute = readAttribute(path, kUserAttribute, &access.userAttribute);
    return access;
}

char *toString(const Access &access)
{
    return QTest::toString(QStringLiteral("access list %1, mode %2, user attribute %3")
                                   .arg(QString::fromLatin1(access.accessList.toHex()))
                                   .arg(access.mode, 4, 8, QLatin1Char('0'))
                                   .arg(access.hasUserAttribute ? QString::fromLatin1(access.userAttribute)
                                                                : QStringLiteral("none")));
}

} // namespace

Q_DECLARE_METATYPE(Via)
Q_DECLARE_METATYPE(Link)

// Paths relative to a folder holding a.xml, b.xml and link.xml, a symlink to a.xml where the
// system makes one.
struct PathPair
{
    const char *tag;
    const char *a, *b;
    bool same;
    bool needsLink;
};

class TestSaveTargets : public QObject
{
    Q_OBJECT

private slots:
    void sameFile_data();
    void sameFile();
    void targets_data();
    void targets();
    void attributesKept_data();
    void attributesKept();
    void accessKept_data();
    void accessKept();
    void groupNotKept_data();
    void groupNotKept();
    void windowsAccessKept();
    void readOnlyRefused_data();
    void readOnlyRefused();
    void outOfMemoryAtEachStep_data();
    void outOfMemoryAtEachStep();
    void outOfMemoryReadingTheFileReplaced();
    void foreignLockFile_data();
    void foreignLockFile();
};

void TestSaveTargets::sameFile_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("needsLink");
    const PathPair pairs[] = {
        {"one path twice", "a.xml", "a.xml", true, false},
        {"with . and ..", "a.xml", "./sub/../a.xml", true, false},
        {"a file not made yet, twice", "new.xml", "new.xml", true, false},
        {"two files", "a.xml", "b.xml", false, false},
        {"an empty path", "", "", false, false},
        {"a symlink and the file it leads to", "link.xml", "a.xml", true, true},
        {"a symlink and another file", "link.xml", "b.xml", false, true},
    };
    for (const PathPair &p : pairs)
        QTest::newRow(p.tag) << QString::fromUtf8(p.a) << QString::fromUtf8(p.b) << p.same << p.needsLink;
}

// One answer to "is this the same file" for the save session and orvanta-cli: the one a save
// finds its target by.
void TestSaveTargets::sameFile()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QFETCH(bool, needsLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("a.xml")), exampleFile()));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("b.xml")), exampleFile()));
    if (needsLink) {
        const QString why = makeSymlink(QStringLiteral("a.xml"), dir.filePath(QStringLiteral("link.xml")));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    const auto at = [&](const QString &path) { return path.isEmpty() ? path : dir.filePath(path); };
    QCOMPARE(orvanta::sameFile(at(a), at(b)), same);
    QCOMPARE(orvanta::sameFile(at(b), at(a)), same);
}

void TestSaveTargets::targets_data()
{
    QTest::addColumn<TargetKind>("kind");
    QTest::addColumn<Link>("link");
    QTest::addColumn<Via>("via");
    QTest::addColumn<QString>("reason"); // empty: saved; "%1" is the absolute path a link leads to

    const struct { const char *name; TargetKind kind; const char *what; } kinds[] = {
        {"regular file", TargetKind::Regular, nullptr},
        {"no file", TargetKind::Missing, nullptr},
        {"folder", TargetKind::Folder, "a folder"},
        {"device", TargetKind::Device, "a device"},
        {"FIFO", TargetKind::Fifo, "a FIFO"},
        {"socket", TargetKind::Socket, "a socket"},
    };
    for (const Via via : {Via::Core, Via::Cli}) {
        const char *by = via == Via::Core ? "save" : "orvanta-cli";
        for (const auto &k : kinds) {
            const QString what = QString::fromLatin1(k.what);
            QTest::addRow("%s, %s", k.name, by)
                    << k.kind << Link::None << via << (k.what ? QStringLiteral("it is %1, not a regular file").arg(what) : QString());
            QTest::addRow("symlink to %s, %s", k.name, by)
                    << k.kind << Link::To << via
                    << (k.what ? QStringLiteral("it leads to %1, ") + what + QStringLiteral(", not a regular file") : QString());
        }
        QTest::addRow("symlink loop, %s", by) << TargetKind::Missing << Link::Loop << via
                                              << QStringLiteral("too many levels of symbolic links");
    }
}

// The fields come from a file beside Config.xml, so that only what stands at Config.xml counts.
void TestSaveTargets::targets()
{
    QFETCH(TargetKind, kind);
    QFETCH(Link, link);
    QFETCH(Via, via);
    QFETCH(QString, reason);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("target"));
    const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(folder) && QDir().mkdir(elsewhere));
    const QString config = folder + QStringLiteral("/Config.xml");
    QVERIFY(writeAll(folder + QStringLiteral("/fields.xml"), exampleFile()));
    const QByteArray old = "old Config.xml\r\n";

    // What the save is to write, or what stands in its way.
    QString standing = config;
    QString why;
    if (link == Link::To) {
        standing = elsewhere + QStringLiteral("/thing");
        why = makeSymlink(standing, config);
    } else if (link == Link::Loop) {
        const QString other = elsewhere + QStringLiteral("/loop");
        why = makeSymlink(other, config);
        if (why.isEmpty())
            why = makeSymlink(config, other);
    }
    if (why.isEmpty())
        why = makeTarget(kind, standing, old);
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QStringList before = snapshot(folder), beforeElsewhere = snapshot(elsewhere);

    const SaveResult result = addField(via, QStringLiteral("fields.xml"), config);

    if (reason.isEmpty()) {
        QVERIFY2(result.saved, qPrintable(result.errorString));
        // A link still leads where it led, and the file there holds the new text.
        QCOMPARE(QFileInfo(config).isSymLink(), link == Link::To);
        if (link == Link::To)
            QCOMPARE(QFileInfo(config).symLinkTarget(), QFileInfo(standing).absoluteFilePath());
        QCOMPARE(ConfigurationFile::load(standing).listedFields(Section::MainForm), rowsWithAdded());
        QCOMPARE(folderEntries(folder), (QStringList{QStringLiteral("Config.xml"), QStringLiteral("fields.xml")}));
        QCOMPARE(folderEntries(elsewhere), link == Link::To ? QStringList{QStringLiteral("thing")} : QStringList());
        return;
    }
    if (link == Link::To)
        reason = reason.arg(QDir::toNativeSeparators(finalPath(standing)));
    QVERIFY(!result.saved);
    QCOMPARE(result.targetPath, QFileInfo(config).absoluteFilePath());
    if (via == Via::Core)
        QCOMPARE(result.errorString, reason);
    else
        QVERIFY2(cliTells(result, config, reason), qPrintable(result.errorString));
    // Nothing was made, not even a lock, beside Config.xml or beside what it leads to.
    QCOMPARE(snapshot(folder), before);
    QCOMPARE(snapshot(elsewhere), beforeElsewhere);
}

void TestSaveTargets::attributesKept_data()
{
    QTest::addColumn<qint64>("owner"); // -1: the test's own user or group
    QTest::addColumn<qint64>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<Via>("via");

    constexpr qint64 nobody = 65534, root = 0, own = -1;
    QTest::newRow("own, 0600") << own << own << 0600 << false << Via::Core;
    QTest::newRow("own, 0664") << own << own << 0664 << false << Via::Core;
    QTest::newRow("own, 0755") << own << own << 0755 << false << Via::Core;
    QTest::newRow("nobody's, 0640") << nobody << nobody << 0640 << false << Via::Core;
    QTest::newRow("nobody's, 0640, orvanta-cli") << nobody << nobody << 0640 << false << Via::Cli;
    QTest::newRow("nobody's, 0640, through a symlink") << nobody << nobody << 0640 << true << Via::Core;
    QTest::newRow("root's, group nobody, 0660") << root << nobody << 0660 << false << Via::Core;
    QTest::newRow("nobody's, group root, 0604") << nobody << root << 0604 << false << Via::Core;
    // Root may read it all the same; what root may do is not the owner's mode.
    QTest::newRow("nobody's, 0260, the owner may not read") << nobody << nobody << 0260 << false << Via::Core;
    // The system clears setuid, setgid and sticky on a write; a save does not bring them back.
    QTest::newRow("own, 4755, setuid") << own << own << 04755 << false << Via::Core;
    QTest::newRow("nobody's, 2775, setgid, orvanta-cli") << nobody << nobody << 02775 << false << Via::Cli;
    QTest::newRow("nobody's, 6750, through a symlink") << nobody << nobody << 06750 << true << Via::Core;
    QTest::newRow("own, 1644, sticky") << own << own << 01644 << false << Via::Core;
}

void TestSaveTargets::attributesKept()
{
    QFETCH(qint64, owner);
    QFETCH(qint64, group);
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QFETCH(Via, via);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QString file;
    Ownership own;
    const QString cannot = arrangeExample(config, throughLink, &file, &own, "no owner, group and mode bits here");
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));
    QVERIFY(!file.isEmpty());
    if ((owner >= 0 && owner != own.owner) || (group >= 0 && group != own.group)) {
        if (!isSuperUser())
            QSKIP("giving a file to another user needs root");
    }
    if (!(mode & 0400) && !isSuperUser())
        QSKIP("only root reads a file whose owner may not");
    const Ownership given{owner < 0 ? own.owner : owner, group < 0 ? own.group : group, mode};
    QVERIFY2(setOwnership(file, given), qPrintable(systemError("chown")));

    const SaveResult result = addField(via, QStringLiteral("Config.xml"), config);
    QVERIFY2(result.saved, qPrintable(result.errorString));
    QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rowsWithAdded());
    Ownership kept = given;
    kept.mode &= 0777;
    QCOMPARE(ownershipOf(file), kept);
    QCOMPARE(QFileInfo(config).isSymLink(), throughLink);
}

void TestSaveTargets::accessKept_data()
{
    QTest::addColumn<QString>("accessList");    // setfacl -m's entries; empty: none
    QTest::addColumn<QString>("folderDefault"); // the folder's default access list, setfacl -d -m; empty: none
    QTest::addColumn<bool>("userAttribute");
    QTest::addColumn<long>("refusedBy");        // errno that the system answers when the save gives an attribute
    QTest::addColumn<Via>("via");
    QTest::addColumn<QString>("refusal");       // empty: saved, with the access as it was

    const QString nobodyWrites = QStringLiteral("u:nobody:rw");
    // The file is 0640: its group reads. With nobody's entry the mask is rw, and the mode shows it
    // as the group's bits: a save that dropped the list and kept the mode would let the group write.
    QTest::newRow("access list") << nobodyWrites << QString() << false << 0L << Via::Core << QString();
    QTest::newRow("access list, orvanta-cli") << nobodyWrites << QString() << false << 0L << Via::Cli << QString();
    QTest::newRow("user attribute") << QString() << QString() << true << 0L << Via::Core << QString();
    QTest::newRow("both, orvanta-cli") << nobodyWrites << QString() << true << 0L << Via::Cli << QString();
    QTest::newRow("access list that cannot be given")
            << nobodyWrites << QString() << true << long(EPERM) << Via::Core
            << QStringLiteral("its access list (system.posix_acl_access) cannot be given to the new file");
    QTest::newRow("user attribute, the disk full")
            << QString() << QString() << true << long(ENOSPC) << Via::Core
            << QStringLiteral("its attribute user.orvanta.test cannot be given to the new file: No space left on device");
    // A new file takes the folder's default list; the old file had none, and the new one has none.
    QTest::newRow("the folder's default access list")
            << QString() << QStringLiteral("u:nobody:rwx") << false << 0L << Via::Core << QString();
}

// A save keeps who may do what with the file: where that cannot be kept, it writes nothing.
void TestSaveTargets::accessKept()
{
    QFETCH(QString, accessList);
    QFETCH(QString, folderDefault);
    QFETCH(bool, userAttribute);
    QFETCH(long, refusedBy);
    QFETCH(Via, via);
    QFETCH(QString, refusal);
#ifdef Q_OS_WIN
    QSKIP("POSIX access lists and attributes; on Windows ReplaceFileW keeps the file's security descriptor");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        QSKIP("setfacl is missing (Debian's package acl)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, exampleFile()));
    QVERIFY(setOwnership(config, Ownership{ownershipOf(config).owner, ownershipOf(config).group, 0640}));
    for (const QStringList &arguments : {QStringList{QStringLiteral("-m"), accessList, config},
                                         QStringList{QStringLiteral("-d"), QStringLiteral("-m"), folderDefault, dir.path()}}) {
        if (arguments.at(arguments.size() - 2).isEmpty())
            continue; // none asked
        const QString why = setAccessList(arguments);
        if (why.contains(QStringLiteral("not supported")))
            QSKIP(qPrintable(QStringLiteral("no access lists on this file system: %1").arg(why)));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    if (userAttribute && !writeAttribute(config, kUserAttribute, "Brisvane")) {
        if (errno == ENOTSUP)
            QSKIP("no user attributes on this file system");
        QFAIL(qPrintable(systemError("setxattr")));
    }
    const Access before = accessOf(config);
    QCOMPARE(before.accessList.isEmpty(), accessList.isEmpty());

    SaveResult result;
    if (refusedBy != 0) {
        SaveOptions options{[refusedBy](SaveStep step) {
            return step == SaveStep::Attributes ? SaveFault::systemError(refusedBy) : SaveFault();
        }};
        result = saveConfiguration(Section::MainForm, rowsWithAdded(), config, config, {}, options);
    } else {
        result = addField(via, QStringLiteral("Config.xml"), config);
    }
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("Config.xml")});
    QCOMPARE(accessOf(config), before);
    if (refusal.isEmpty()) {
        QVERIFY2(result.saved, qPrintable(result.errorString));
        QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rowsWithAdded());
    } else {
        QVERIFY(!result.saved);
        QVERIFY2(result.errorString.contains(refusal), qPrintable(result.errorString));
        QCOMPARE(readAll(config), exampleFile());
    }
}

void TestSaveTargets::groupNotKept_data()
{
    QTest::addColumn<bool>("byNobody"); // orvanta-cli run as nobody, who may not give the file root's group; else root saves
    QTest::addColumn<qint64>("owner");
    QTest::addColumn<qint64>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("accessList"); // setfacl -m's entries; empty: none
    QTest::addColumn<qint64>("newGroup");    // the saved file's; its owner is the saver where the old one cannot be kept
    QTest::addColumn<QString>("refusal");    // empty: saved; %1 is the name of nobody's group

    constexpr qint64 nobody = 65534, root = 0;
    const QString refused = QStringLiteral("its group root cannot be given to the new file, and with group %1 in its "
                                           "place others might do more with the file than before: Operation not permitted");
    QTest::newRow("root keeps the group") << false << nobody << root << 0664 << QString() << root << QString();
    // Nobody's group would write where the others only read.
    QTest::newRow("the group writes, the others read") << true << nobody << root << 0664 << QString() << nobody << refused;
    QTest::newRow("the group reads as the others do") << true << nobody << root << 0644 << QString() << nobody << QString();
    // Root's group, kept out, would read as the others do.
    QTest::newRow("the group is kept out, the others read") << true << nobody << root << 0604 << QString() << nobody << refused;
    // Under root's group, members of group 1 are kept out by their entry; under nobody's group,
    // those in both would read.
    QTest::newRow("an access list keeps a group out")
            << true << nobody << root << 0644 << QStringLiteral("g:1:-") << nobody << refused;
    // Root's file that nobody's group may write becomes nobody's: nobody could have removed it and
    // made it anew, and root may do anything with it still.
    QTest::newRow("the owner cannot be kept") << true << root << nobody << 0660 << QString() << nobody << QString();
}

// Only root gives a file away, and a group only its members: where the old group stays behind,
// the save goes on only if that changes nothing for anyone.
void TestSaveTargets::groupNotKept()
{
    QFETCH(bool, byNobody);
    QFETCH(qint64, owner);
    QFETCH(qint64, group);
    QFETCH(int, mode);
    QFETCH(QString, accessList);
    QFETCH(qint64, newGroup);
    QFETCH(QString, refusal);
    ORVANTA_SKIP_WITHOUT(Facility::OtherUser);
    if (byNobody && QStandardPaths::findExecutable(nobodyWrapper().value(0)).isEmpty())
        QSKIP("saving as another user needs setpriv (Debian's package util-linux)");
    if (!accessList.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        QSKIP("setfacl is missing (Debian's package acl)");

    // Nobody's folder, which nobody may write, in one everyone may pass through.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QFile::setPermissions(base.path(), QFile::permissions(base.path()) | QFile::ExeOther));
    const QString folder = base.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY2(giveToNobody(folder, 0755), qPrintable(systemError("chown")));
    const QString config = folder + QStringLiteral("/Config.xml");
    QVERIFY(writeAll(config, exampleFile()));
    QVERIFY2(setOwnership(config, Ownership{owner, group, mode}), qPrintable(systemError("chown")));
    if (!accessList.isEmpty()) {
        const QString why = setAccessList({QStringLiteral("-m"), accessList, config});
        if (why.contains(QStringLiteral("not supported")))
            QSKIP(qPrintable(QStringLiteral("no access lists on this file system: %1").arg(why)));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    const Ownership before = ownershipOf(config);
    QCOMPARE(before.mode, qint64(mode));
    const Access accessBefore = accessOf(config);

    const SaveResult result = byNobody ? addField(Via::Cli, QStringLiteral("Config.xml"), config, nobodyWrapper())
                                       : addField(Via::Core, QStringLiteral("Config.xml"), config);
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("Config.xml")});
    if (refusal.isEmpty()) {
        QVERIFY2(result.saved, qPrintable(result.errorString));
        QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rowsWithAdded());
        constexpr qint64 nobody = 65534;
        QCOMPARE(ownershipOf(config), (Ownership{byNobody ? nobody : owner, newGroup, mode}));
        return;
    }
    QVERIFY(!result.saved);
    QVERIFY2(cliTells(result, config, refusal.arg(QFileInfo(folder).group())), qPrintable(result.errorString));
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(ownershipOf(config), before);
    QCOMPARE(accessOf(config), accessBefore);
}

// On Windows the file's own access list stays, as ReplaceFileW keeps it, rather than the one a
// new file takes from its folder.
void TestSaveTargets::windowsAccessKept()
{
#ifndef Q_OS_WIN
    QSKIP("Windows' access lists; accessKept tells those of POSIX");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, exampleFile()));
    // Everyone may do anything, nothing taken from the folder: a new file there has other entries.
    if (!setAccessListOfWindowsFile(config, QStringLiteral("D:P(A;;FA;;;WD)")))
        QSKIP(qPrintable(QStringLiteral("no access lists here: %1").arg(systemError("SetFileSecurity"))));
    const QString before = accessListOfWindowsFile(config);
    QVERIFY(!before.isEmpty());
    QVERIFY(writeAll(dir.filePath(QStringLiteral("source.xml")), exampleFile()));
    for (const Via via : {Via::Core, Via::Cli}) {
        QVERIFY(writeAll(config, exampleFile())); // in place: the access list stays
        const SaveResult result = addField(via, QStringLiteral("source.xml"), config);
        QVERIFY2(result.saved, qPrintable(result.errorString));
        QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rowsWithAdded());
        QCOMPARE(accessListOfWindowsFile(config), before);
    }
}

void TestSaveTargets::readOnlyRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<Via>("via");

    QTest::newRow("0444") << 0444 << false << Via::Core;
    QTest::newRow("0444, orvanta-cli") << 0444 << false << Via::Cli;
    QTest::newRow("0400") << 0400 << false << Via::Core;
    QTest::newRow("0464, the group may write") << 0464 << false << Via::Core;
    QTest::newRow("0555") << 0555 << false << Via::Core;
    QTest::newRow("0444 through a symlink") << 0444 << true << Via::Core;
    QTest::newRow("0444 through a symlink, orvanta-cli") << 0444 << true << Via::Cli;
}

// A file its owner may not write is read-only for everyone, root included, though root could
// write it: it keeps its bytes and mode.
void TestSaveTargets::readOnlyRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QFETCH(Via, via);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QString file;
    Ownership own;
    const QString cannot = arrangeExample(config, throughLink, &file, &own,
                                          "no mode bits here; the read-only attribute is a fault of tst_savefaults");
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));
    QVERIFY(!file.isEmpty());
    const Ownership readOnly{own.owner, own.group, mode};
    QVERIFY2(setOwnership(file, readOnly), qPrintable(systemError("chmod")));
    const QStringList before = snapshot(dir.path());

    const SaveResult result = addField(via, QStringLiteral("Config.xml"), config);

    const QString modeText = QStringLiteral("mode %1").arg(mode, 4, 8, QLatin1Char('0'));
    const QString reason = throughLink
            ? QStringLiteral("it leads to %1, which is read-only (%2)").arg(QDir::toNativeSeparators(finalPath(file)), modeText)
            : QStringLiteral("the file is read-only (%1)").arg(modeText);
    QVERIFY(!result.saved);
    QCOMPARE(result.targetPath, QFileInfo(config).absoluteFilePath());
    if (via == Via::Core)
        QCOMPARE(result.errorString, reason);
    else
        QVERIFY2(cliTells(result, config, reason), qPrintable(result.errorString));
    QCOMPARE(snapshot(dir.path()), before);
    QCOMPARE(ownershipOf(file), readOnly);
}

void TestSaveTargets::outOfMemoryAtEachStep_data()
{
    QTest::addColumn<SaveStep>("step");
    QTest::newRow("lock") << SaveStep::Lock;
    QTest::newRow("create") << SaveStep::Create;
    QTest::newRow("write") << SaveStep::Write;
    QTest::newRow("flush") << SaveStep::Flush;
    QTest::newRow("commit") << SaveStep::Commit;
}

// An allocation that fails anywhere in the save ends it as a failure: the old file keeps its
// bytes, no temporary file or lock stays behind.
void TestSaveTargets::outOfMemoryAtEachStep()
{
    QFETCH(SaveStep, step);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    QVERIFY(writeAll(config, exampleFile()));
    SaveOptions options;
    options.faults = [step](SaveStep reached) {
        if (reached == step)
            throw std::bad_alloc();
        return false;
    };
    const SaveResult result = saveConfiguration(Section::MainForm, rowsWithAdded(), config, config, {}, options);
    QVERIFY(!result.saved);
    QCOMPARE(result.targetPath, QFileInfo(config).absoluteFilePath());
    QCOMPARE(result.errorString, QStringLiteral("out of memory while building or writing the file"));
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("Config.xml")});
    ConfigurationLock after(config);
    QVERIFY(after.tryLock());
}

// Config.xml is read and replaced, as after reopening the file the last save wrote, by a process
// that has too little memory left to read it: the save fails, and replacing the file would lose
// the sections it carries over.
void TestSaveTargets::outOfMemoryReadingTheFileReplaced()
{
    ORVANTA_SKIP_WITHOUT(Facility::AddressSpaceLimit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    constexpr qsizetype kLongName = 64 * 1024 * 1024;
    constexpr qint64 kHeadroom = 16 * 1024 * 1024;
    QByteArray old = exampleFile();
    old.replace("</POS3>", "<P3>Text5</P3>\r\n<P4>" + QByteArray(kLongName, 'n') + "</P4>\r\n</POS3>");
    QVERIFY(old.size() > kLongName);
    QVERIFY(writeAll(config, old));
    const SectionRows rows = rowsWithAdded();

    const int outcome = runWithMemoryHeadroom(kHeadroom, [&] {
        const SaveResult result = saveConfiguration(Section::MainForm, rows, config, config);
        if (result.saved)
            return 1;
        return result.errorString.isEmpty() || result.targetPath != QFileInfo(config).absoluteFilePath() ? 2 : 0;
    });
    QVERIFY2(outcome != 255, "could not limit the address space");
    QVERIFY2(outcome != -1, "the save crashed");
    QVERIFY2(outcome != 1, "the save replaced the file it could not read");
    QCOMPARE(outcome, 0);
    QVERIFY(readAll(config) == old); // QCOMPARE would print megabytes
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("Config.xml")});
}

QTEST_GUILESS_MAIN(TestSaveTargets)
// Something else standing where the lock goes is never written through or waited on: the save
// fails, names the lock, says what stands there and what to remove, and every file keeps its bytes.
void TestSaveTargets::foreignLockFile_data()
{
    QTest::addColumn<QString>("standing"); // "symlink" to other.xml, "dangling symlink", or a TargetKind's name
    QTest::addColumn<QString>("told");
    const QString link = QStringLiteral("a symbolic link stands at its name, and no lock is taken through a link: "
                                        "remove the link");
    QTest::newRow("symlink to another file") << QStringLiteral("symlink") << link;
    QTest::newRow("symlink to nothing") << QStringLiteral("dangling symlink") << link;
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("a folder stands at its name: remove or rename the folder");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("a FIFO stands at its name: remove the FIFO");
    QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("a socket stands at its name: remove the socket");
}

void TestSaveTargets::foreignLockFile()
{
    QFETCH(QString, standing);
    QFETCH(QString, told);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("Config.xml"));
    const QString lock = config + QStringLiteral(".lock");
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    QVERIFY(writeAll(config, exampleFile()));
    QVERIFY(writeAll(other, "keep me"));
    QString why;
    if (standing == QLatin1String("symlink"))
        why = makeSymlink(other, lock);
    else if (standing == QLatin1String("dangling symlink"))
        why = makeSymlink(dir.filePath(QStringLiteral("nothing.xml")), lock);
    else if (standing == QLatin1String("folder"))
        why = makeTarget(TargetKind::Folder, lock, {});
    else
        why = makeTarget(standing == QLatin1String("fifo") ? TargetKind::Fifo : TargetKind::Socket, lock, {});
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QStringList before = folderEntries(dir.path());
    const SaveResult result = saveConfiguration(Section::MainForm, rowsWithAdded(), config, config);
    QVERIFY(!result.saved);
    QCOMPARE(result.errorString, QStringLiteral("the lock %1 cannot be taken: %2").arg(QDir::toNativeSeparators(lock), told));
    // The editor words this kind in Russian; as Other it showed the English sentence above.
    QCOMPARE(result.failure, FailureKind::LockInTheWay);
    QCOMPARE(readAll(config), exampleFile());
    QCOMPARE(readAll(other), QByteArray("keep me"));
    QCOMPARE(folderEntries(dir.path()), before);
}

#include "tst_savetargets.moc"
