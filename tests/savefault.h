#pragma once

// Real and injected faults of replacing Config.xml in a folder, shared by the tests of the save,
// of orvanta-cli and of the editor.

#include "configurationsave.h"
#include "private/savefaults.h"
#include "testsystem.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <utility>

namespace orvanta::test {

enum class Fault {
    InjectedLock,
    InjectedCreate,
    InjectedWrite,
    InjectedFlush,
    InjectedCommit,
    ReadOnlyFolder,
    FullFileSystem,          // a small text
    FullFileSystemLargeText, // a text of many pieces, the first ones written
    ImmutableFile,
    RenameRefused, // the folder is sticky and Config.xml someone else's: writable, not replaceable
    FolderAsTarget, // Config.xml is a folder
    HeldOpen,       // another process holds Config.xml open without sharing, as Brisvane may
    HeldOpenSharingRead, // the same, letting others read it
    ReadOnlyAttribute,
};

inline bool isInjected(Fault fault)
{
    return fault <= Fault::InjectedCommit;
}

// A configuration with enough fields that its text is larger than a file's write buffer.
inline QByteArray largeConfiguration()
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

// The names in a folder, sorted, a folder's with a '/' after it.
inline QStringList folderEntries(const QString &folder)
{
    QStringList list;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        list << entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
    list.sort();
    return list;
}

// Makes saving Config.xml into a folder fail, and lifts the fault again, at the latest when it
// goes out of scope.
class FaultyFolder
{
public:
    enum Outcome { Arranged, Refused, Broken };

    FaultyFolder() = default;
    FaultyFolder(const FaultyFolder &) = delete;
    FaultyFolder &operator=(const FaultyFolder &) = delete;
    ~FaultyFolder()
    {
        lift();
        if (m_teardown)
            m_teardown();
    }

    // Puts `old` into Config.xml in `folder` (a subfolder of `base`, both made by the test) and
    // arranges `fault`. Refused: the machine does not allow it; `message()` says why.
    Outcome arrange(Fault fault, const QString &base, const QString &folder, const QByteArray &old)
    {
        const QString config = folder + QStringLiteral("/Config.xml");
        m_entries = QStringList{QStringLiteral("Config.xml")};
        switch (fault) {
        case Fault::InjectedLock:
        case Fault::InjectedCreate:
        case Fault::InjectedWrite:
        case Fault::InjectedFlush:
        case Fault::InjectedCommit: {
            if (!writeAll(config, old))
                return broken(QStringLiteral("cannot write Config.xml"));
            const SaveStep failing = SaveStep(int(fault) - int(Fault::InjectedLock));
            m_faults = [failing](SaveStep step) { return step == failing; };
            m_lift = [this] { m_faults = {}; };
            return Arranged;
        }
        case Fault::FolderAsTarget:
            if ((QFile::exists(config) && !QFile::remove(config)) || !QDir().mkdir(config))
                return broken(QStringLiteral("cannot make the folder Config.xml"));
            m_entries = QStringList{QStringLiteral("Config.xml/")};
            m_lift = [config, old] { QDir().rmdir(config) && writeAll(config, old); };
            return Arranged;
        default:
            if (!writeAll(config, old))
                return broken(QStringLiteral("cannot write Config.xml"));
            return arrangeOnSystem(fault, base, folder);
        }
    }

    QString message() const { return m_message; }
    // The faults a save is given for the injected faults, empty for the others.
    SaveFaults faults() const { return m_faults; }
    SaveOptions options() const { return SaveOptions{m_faults}; }
    // The saving must run as an unprivileged user for the fault to bite.
    bool asNobody() const { return m_asNobody; }
    // What the folder holds while the fault stands: Config.xml and what makes the fault.
    QStringList entries() const { return m_entries; }

    // Removes the cause, leaving the folder where it is; it then holds only Config.xml, with the
    // old bytes. A mount stays until the object goes.
    void lift()
    {
        if (m_lift)
            std::exchange(m_lift, {})();
        m_asNobody = false;
        m_entries = QStringList{QStringLiteral("Config.xml")};
    }

private:
    Outcome refused(const QString &why)
    {
        m_message = why;
        return Refused;
    }
    Outcome broken(const QString &why)
    {
        m_message = why;
        return Broken;
    }

    // The faults the system makes, on Config.xml as it stands with the old bytes: in
    // savefault_posix.cpp or savefault_win.cpp.
    Outcome arrangeOnSystem(Fault fault, const QString &base, const QString &folder);

    QString m_message;
    QStringList m_entries;
    SaveFaults m_faults;
    std::function<void()> m_lift;
    std::function<void()> m_teardown;
    bool m_asNobody = false;
};

// What can stand where a save writes Config.xml.
enum class TargetKind { Missing, Regular, Folder, Device, Fifo, Socket };

// Makes `kind` at `path` (a regular file with `bytes`); empty when made, else why it cannot be
// here, for the test to skip with. In savefault_posix.cpp or savefault_win.cpp.
QString makeTarget(TargetKind kind, const QString &path, const QByteArray &bytes);

// A symlink at `link` that leads to `target`; empty when made, else why not, for the test to skip.
QString makeSymlink(const QString &target, const QString &link);

// A file's owner, group and permission bits as the system keeps them (-1 each where it has
// none of them, or the file is not there).
struct Ownership
{
    qint64 owner = -1, group = -1, mode = -1;
    friend bool operator==(const Ownership &a, const Ownership &b)
    {
        return a.owner == b.owner && a.group == b.group && a.mode == b.mode;
    }
};
Ownership ownershipOf(const QString &path);
// Gives `path` that owner, group and mode; false with errno where the system refuses.
bool setOwnership(const QString &path, const Ownership &ownership);

// The system's code (errno, or GetLastError() on Windows) for an input/output error, and for a
// full disk, as a fault answers them.
long inputOutputErrorCode();
long diskFullCode();

// A file's extended attribute `name` (POSIX: "user.x", "system.posix_acl_access"); false with
// errno where it has none, or the system keeps none. On Windows always false.
bool readAttribute(const QString &path, const char *name, QByteArray *value);
bool writeAttribute(const QString &path, const char *name, const QByteArray &value);

// A file's discretionary access list on Windows, in the system's string form ("D:P(A;;FR;;;WD)"),
// and the file given one; empty and false on other systems.
QString accessListOfWindowsFile(const QString &path);
bool setAccessListOfWindowsFile(const QString &path, const QString &sddl);

// Runs `work` in a child process whose address space may grow by at most `headroom` bytes beyond
// what it holds at the start; work's result, or -1 when the child did not end by itself. Needs
// Facility::AddressSpaceLimit.
int runWithMemoryHeadroom(qint64 headroom, const std::function<int()> &work);

} // namespace orvanta::test
