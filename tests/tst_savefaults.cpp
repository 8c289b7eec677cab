// Each step of replacing Config.xml fails in turn, through the fault seam and for real: a
// read-only folder, a full file system, a rename the file system refuses. Whatever fails, the old
// Config.xml keeps its bytes, no temporary file is left, and the failure is reported.

#include "clirun.h"
#include "configurationfile.h"
#include "configurationsave.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace orvanta;
using namespace orvanta::test;

namespace {

enum class Fault {
    InjectedCreate,
    InjectedWrite,
    InjectedFlush,
    InjectedCommit,
    ReadOnlyFolder,
    FullFileSystem,          // a small text stays in the write buffer until the flush
    FullFileSystemLargeText, // a text larger than the buffer fails in the write itself
    ImmutableFile,
    RenameRefused, // the folder is sticky and Config.xml someone else's: writable, not replaceable
};

enum class Via { Core, Cli };

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Undoes a piece of setup when the test ends, passed or failed.
class Undo
{
public:
    Undo() = default;
    Undo(const Undo &) = delete;
    Undo &operator=(const Undo &) = delete;
    ~Undo() { run(); }
    void set(std::function<void()> undo) { run(); m_undo = std::move(undo); }
    void run()
    {
        if (m_undo)
            std::exchange(m_undo, {})();
    }

private:
    std::function<void()> m_undo;
};

QByteArray encodedPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Fills a file system until it refuses another byte.
bool fillUp(const QString &path)
{
    const int fd = ::open(encodedPath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    bool full = errno == ENOSPC;
    // Partial blocks: the last free bytes.
    while (full && ::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
    return full;
}

bool setImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(encodedPath(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// A configuration with enough fields that its text is larger than a file's write buffer.
QByteArray largeConfiguration()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov<POS1>\r\n<P1>1</P1>\r\n"
                      "</POS1>\r\n<POS2/>\r\n<POS3>\r\n";
    for (int f = 1; f <= 2000; ++f) {
        const QByteArray code = QByteArray::number(2 * f - 1), name = QByteArray::number(2 * f);
        text += "<P" + code + ">Number" + QByteArray::number(f) + "</P" + code + ">\r\n<P" + name + ">Field "
              + QByteArray::number(f) + "</P" + name + ">\r\n";
    }
    return text + "</POS3>\r\n</ZIRErire>\r\n";
}

constexpr uid_t kNobody = 65534;

// Runs `save` in a child process as an unprivileged user, who cannot do what root can; the
// child's exit status is the result, 255 when it could not become that user.
int runAsNobody(const std::function<int()> &save)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(255);
        ::_exit(save());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

const QStringList kNobodyWrapper{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                 QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};

QStringList entries(const QString &folder)
{
    QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    list.sort();
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Via)

class TestSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void failedSave_data();
    void failedSave();

private:
    bool m_ownMounts = false; // mounts made in a namespace of this process vanish with it
};

void TestSaveFaults::initTestCase()
{
    // A private mount namespace keeps the test's mounts from the machine, even if the test dies.
    m_ownMounts = ::unshare(CLONE_NEWNS) == 0
               && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void TestSaveFaults::cleanup()
{
    setSaveFaultInjector({});
}

void TestSaveFaults::failedSave_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Via>("via");
    QTest::addColumn<int>("failedStep");

    const struct { const char *name; Fault fault; SaveStep step; bool cli; } faults[] = {
        {"create injected", Fault::InjectedCreate, SaveStep::Create, false},
        {"write injected", Fault::InjectedWrite, SaveStep::Write, false},
        {"flush injected", Fault::InjectedFlush, SaveStep::Flush, false},
        {"commit injected", Fault::InjectedCommit, SaveStep::Commit, false},
        {"read-only folder", Fault::ReadOnlyFolder, SaveStep::Create, true},
        {"full file system", Fault::FullFileSystem, SaveStep::Flush, true},
        {"full file system, large text", Fault::FullFileSystemLargeText, SaveStep::Write, true},
        {"immutable Config.xml", Fault::ImmutableFile, SaveStep::Create, true},
        {"rename refused", Fault::RenameRefused, SaveStep::Commit, true},
    };
    for (const auto &f : faults) {
        QTest::addRow("%s, save", f.name) << f.fault << Via::Core << int(f.step);
        if (f.cli)
            QTest::addRow("%s, orvanta-cli", f.name) << f.fault << Via::Cli << int(f.step);
    }
}

// The save reads Config.xml and replaces it, as after reopening the file the last save wrote.
void TestSaveFaults::failedSave()
{
    QFETCH(Fault, fault);
    QFETCH(Via, via);
    QFETCH(int, failedStep);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(folder));
    const QString config = folder + QStringLiteral("/Config.xml");
    const bool large = fault == Fault::FullFileSystemLargeText;
    const QByteArray old = large ? largeConfiguration() : exampleFile();

    Undo undoFault;
    bool asNobody = false;
    QStringList expectedEntries{QStringLiteral("Config.xml")};
    switch (fault) {
    case Fault::InjectedCreate:
    case Fault::InjectedWrite:
    case Fault::InjectedFlush:
    case Fault::InjectedCommit:
        QVERIFY(writeAll(config, old));
        setSaveFaultInjector([failedStep](SaveStep step) { return int(step) == failedStep; });
        undoFault.set([] { setSaveFaultInjector({}); });
        break;
    case Fault::ReadOnlyFolder: {
        QVERIFY(writeAll(config, old));
        const QByteArray path = encodedPath(folder);
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP(qPrintable(QStringLiteral("a read-only folder needs a bind mount, refused here (%1)")
                                 .arg(systemError("mount"))));
        undoFault.set([path] { ::umount2(path.constData(), MNT_DETACH); });
        QVERIFY2(::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                 qPrintable(systemError("remount read-only")));
        break;
    }
    case Fault::FullFileSystem:
    case Fault::FullFileSystemLargeText: {
        const QByteArray path = encodedPath(folder);
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            QSKIP(qPrintable(QStringLiteral("a full file system needs a tmpfs mount, refused here (%1)")
                                 .arg(systemError("mount"))));
        undoFault.set([path] { ::umount2(path.constData(), MNT_DETACH); });
        QVERIFY(writeAll(config, old));
        const QString filler = folder + QStringLiteral("/filler");
        QVERIFY(fillUp(filler));
        expectedEntries << QStringLiteral("filler");
        break;
    }
    case Fault::ImmutableFile:
        QVERIFY(writeAll(config, old));
        if (!setImmutable(config, true))
            QSKIP(qPrintable(QStringLiteral("an immutable Config.xml is refused here (%1)").arg(systemError("ioctl"))));
        undoFault.set([config] { setImmutable(config, false); });
        break;
    case Fault::RenameRefused:
        if (::geteuid() != 0)
            QSKIP("a rename refused in a sticky folder needs root to act as another user");
        QVERIFY(writeAll(config, old));
        QVERIFY(::chmod(encodedPath(base.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(encodedPath(folder).constData(), 01777) == 0);
        QVERIFY(::chmod(encodedPath(config).constData(), 0666) == 0);
        asNobody = true;
        break;
    }

    DictFieldRow added;
    added.dataCode = "Text9";
    added.name = cp("Новое");
    added.dictionary = cp("Да");
    SectionRows rows = ConfigurationFile::load(config).listedFields(Section::MainForm);
    rows.append(added);
    const SectionRows rowsBefore = rows;

    if (via == Via::Core) {
        QVector<SaveStep> reached;
        const SaveFaultInjector inject = [failedStep, fault, &reached](SaveStep step) {
            reached.append(step);
            return fault <= Fault::InjectedCommit && int(step) == failedStep;
        };
        setSaveFaultInjector(inject);
        const auto save = [&] {
            const SaveResult result = saveConfiguration(Section::MainForm, rows, config, config);
            // The step that failed, one above the steps' numbers; 0 when saved.
            return result.saved || result.errorString.isEmpty() || reached.isEmpty() ? 0 : 1 + int(reached.last());
        };
        const int outcome = asNobody ? runAsNobody(save) : save();
        QVERIFY2(outcome != 255, "could not act as an unprivileged user");
        QCOMPARE(outcome, 1 + failedStep);
        QCOMPARE(rows, rowsBefore);
    } else {
        const CliRun run = runCli(folder, {QStringLiteral("add"), QStringLiteral("Config.xml"), QStringLiteral("main"),
                                           QStringLiteral("Text9"), QString::fromUtf8("Новое"), QString::fromUtf8("Да")},
                                  120000, 0, asNobody ? kNobodyWrapper : QStringList());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("Couldn't create the file!"), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }
    QCOMPARE(readAll(config), old);
    QCOMPARE(entries(folder), expectedEntries);

    // Once the cause is gone, the same rows save.
    undoFault.run();
    setSaveFaultInjector({});
    QFile::remove(folder + QStringLiteral("/filler"));
    const SaveResult again = saveConfiguration(Section::MainForm, rowsBefore, config, config);
    QVERIFY2(again.saved, qPrintable(again.errorString));
    QCOMPARE(ConfigurationFile::load(config).listedFields(Section::MainForm), rowsBefore);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("Config.xml")});
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
