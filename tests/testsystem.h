#pragma once

// What the tests need of the system beyond Qt. CMake compiles one implementation a system into
// orvanta_testsupport: testsystem_posix.cpp or testsystem_win.cpp. A test that needs a facility
// the system lacks skips with the reason:
//     ORVANTA_SKIP_WITHOUT(Facility::Fifo);

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>

class QProcess;

namespace orvanta::test {

enum class Facility {
    Fifo,              // a named pipe in the file system
    EndlessDevice,     // a device file that reads without end, as /dev/zero
    MountNamespace,    // mounts private to the test: a read-only bind mount, a small tmpfs
    OtherUser,         // acting as an unprivileged user, whom permissions bind as they do not root
    AddressSpaceLimit, // a cap on the memory of a child process
    ShareModes,        // a file held open without sharing keeps everyone else out (Windows)
    ReadOnlyAttribute, // a read-only file cannot be replaced, whatever its folder allows (Windows)
    Fork,              // a child process that is a copy of the test, which can be killed mid-call
};

// Empty where this system has the facility; otherwise why a test that needs it is skipped.
QString missingFacility(Facility facility);

#define ORVANTA_SKIP_WITHOUT(facility)                                                             \
    do {                                                                                           \
        const QString orvantaWhyNot = ::orvanta::test::missingFacility(facility);                  \
        if (!orvantaWhyNot.isEmpty())                                                              \
            QSKIP(qPrintable(orvantaWhyNot));                                                      \
    } while (false)

// The last system error as "what: reason".
QString systemError(const char *what);

// The longest single argument a process can be given here.
qsizetype longestArgument();

// Each of these needs its facility; without it they do nothing and return false or empty.
bool makeFifo(const QString &path);                               // Fifo
QString endlessDevice();                                          // EndlessDevice
bool enterPrivateMountNamespace();                                // MountNamespace
void limitAddressSpace(QProcess &process, qint64 bytes);          // AddressSpaceLimit, set before start
int runAsNobody(const std::function<int()> &work);                // OtherUser: work's result, 255 if refused
// Fork: runs `work` in a copy of this process; work's result, or -1 when the child did not end
// by itself. killThisProcess() in the child ends it as `kill -9` would: no destructor runs.
int runInChild(const std::function<int()> &work);
[[noreturn]] void killThisProcess();
QStringList nobodyWrapper();                                      // OtherUser: a command prefix (setpriv)
bool isSuperUser();
// OtherUser: gives `path` to nobody, with `mode` (0644: others may read it), as another user's file.
bool giveToNobody(const QString &path, int mode);
// OtherUser: what the owner's `mode` (such as 0755) and the given owner and group are now.
bool setModeAndOwner(const QString &path, int mode, int uid = -1, int gid = -1);
// The file creation mask of this process, set; returns the one before (0 where there is none).
int setCreationMask(int mask);
// Removes the lock file at `path` and makes it anew in a tight loop until `stop`, as a busy
// writer of another program might, so that whenever a file stands at the name it is held (POSIX:
// a new file, locked, is renamed over the name; Windows: a file held open is marked for deletion
// and unmarked again). Returns how many times it made the file anew; -1 where it could not start.
int churnLockFile(const QString &path, const std::atomic<bool> &stop);
// What tells one file from another that took its name (device and inode, or volume and file
// index); empty where the path cannot be opened.
QByteArray fileIdentity(const QString &path);

} // namespace orvanta::test
