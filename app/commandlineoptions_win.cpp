#include "commandlineoptions.h"

#include <QByteArray>

#include <windows.h>

namespace orvanta {
namespace {

bool writeAll(HANDLE handle, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD piece = DWORD(qMin<qsizetype>(bytes.size() - done, 1 << 20));
        if (!WriteFile(handle, bytes.constData() + done, piece, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

Printed printForPerson(const QString &text)
{
    // A pipe or a file the program was given takes UTF-8, as orvanta-cli writes.
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if (given && given != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(given);
        if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE)
            return writeAll(given, text.toUtf8()) ? Printed::Done : Printed::Failed;
    }
    // A windows program gets no console of its own: the one of cmd or PowerShell that started
    // it takes the text as characters, whatever its code page.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return Printed::NoConsole;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        FreeConsole();
        return Printed::NoConsole;
    }
    // The console's prompt came back when the program started: the text begins on a line of its own.
    const QString shown = QStringLiteral("\r\n") + QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const std::wstring wide = shown.toStdWString();
    DWORD written = 0;
    const bool done = WriteConsoleW(console, wide.c_str(), DWORD(wide.size()), &written, nullptr)
            && written == DWORD(wide.size());
    CloseHandle(console);
    FreeConsole();
    return done ? Printed::Done : Printed::Failed;
}

} // namespace orvanta
