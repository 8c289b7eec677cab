// What Windows reads from the two programs' files: the subsystem (orvanta.exe opens no console
// window, orvanta-cli.exe runs in one), the version resource of both and the icons of orvanta.exe.

#include "testutil.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <windows.h>

#include <vector>

namespace {

// The subsystem field of a PE file's optional header.
int subsystem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Only the first 4096 bytes are looked at, so a PE header lying further in counts as not found
    // and gives -1.
    const QByteArray bytes = file.read(4096);
    // The DOS header is 0x40 bytes long and its last four, at 0x3C, hold the offset of the PE
    // header; a shorter file has no such field to read.
    if (bytes.size() < 0x40 || !bytes.startsWith("MZ"))
        return -1;
    // Puts a little-endian number together from its highest byte down: the bytes 03 00 give 0,
    // then 0 << 8 | 3 = 3. The uchar cast keeps a byte of 0x80 or more from being sign-extended
    // over the bits already collected. The offset is not checked here, so callers check the size
    // first.
    const auto at = [&bytes](qsizetype offset, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | uchar(bytes.at(offset + i));
        return value;
    };
    const qsizetype pe = at(0x3C, 4);
    // 24 is the 4-byte signature with the 20-byte file header; 70 reaches the end of the 2-byte
    // subsystem field at 68 of the optional header. That offset is the same in 32-bit and 64-bit
    // files, so the two need not be told apart.
    if (pe + 24 + 70 > bytes.size() || bytes.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return -1;
    return int(at(pe + 24 + 68, 2));
}

const wchar_t *native(const QString &path)
{
    // The pointer leads into the string's own buffer. The string must outlive its use; a temporary
    // passed in lasts until the end of the full call expression.
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

} // namespace

// The subsystem is read from the file's bytes, the version and the icons through the Windows
// resource functions. Only the help and version test starts a program, and that is orvanta.exe.
class TestExecutables : public QObject
{
    Q_OBJECT

private slots:
    void subsystems_data();
    void subsystems();
    void version_data();
    void version();
    void helpAndVersionPrintToTheStreamGiven_data();
    void helpAndVersionPrintToTheStreamGiven();
    void icons_data();
    void icons();
};

void TestExecutables::subsystems_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("subsystem");
    QTest::newRow("orvanta.exe, a GUI program") << QStringLiteral(ORVANTA_EDITOR) << int(IMAGE_SUBSYSTEM_WINDOWS_GUI);
    QTest::newRow("orvanta-cli.exe, a console program") << QStringLiteral(ORVANTA_CLI)
                                                        << int(IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

void TestExecutables::subsystems()
{
    QFETCH(QString, path);
    QFETCH(int, subsystem);
    // The fetched variable hides the function of the same name, hence the `::`. A file that cannot
    // be read gives -1, which matches neither row.
    QCOMPARE(::subsystem(path), subsystem);
}

void TestExecutables::version_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("originalName");
    QTest::newRow("orvanta.exe") << QStringLiteral(ORVANTA_EDITOR) << QStringLiteral("orvanta.exe");
    QTest::newRow("orvanta-cli.exe") << QStringLiteral(ORVANTA_CLI) << QStringLiteral("orvanta-cli.exe");
}

// The project's version, in the fixed part that Explorer shows and in the strings.
void TestExecutables::version()
{
    QFETCH(QString, path);
    QFETCH(QString, originalName);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(native(path), &handle);
    QVERIFY(size > 0);
    std::vector<char> data(size);
    QVERIFY(GetFileVersionInfoW(native(path), 0, size, data.data()));
    // This pointer and `text` below lead into `data`: they are not freed, and the buffer must stay
    // unchanged while they are used.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    QVERIFY(fixed && length >= sizeof(VS_FIXEDFILEINFO));
    const QString fileVersion = QStringLiteral("%1.%2.%3.%4")
                                    .arg(HIWORD(fixed->dwFileVersionMS)).arg(LOWORD(fixed->dwFileVersionMS))
                                    .arg(HIWORD(fixed->dwFileVersionLS)).arg(LOWORD(fixed->dwFileVersionLS));
    QCOMPARE(fileVersion, QStringLiteral(ORVANTA_VERSION));
    // The number is also pinned as a literal, so raising the project's version means changing this
    // line too.
    QCOMPARE(fileVersion, QStringLiteral("1.0.0.1"));
    QCOMPARE(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    QCOMPARE(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    wchar_t *text = nullptr;
    // The block's key is the language 0x0419 (Russian) and the code page 0x04B0 (1200, Unicode);
    // the resource must carry its strings under exactly this key.
    QVERIFY(VerQueryValueW(data.data(), L"\\StringFileInfo\\041904b0\\ProductVersion",
                           reinterpret_cast<void **>(&text), &length));
    QCOMPARE(QString::fromWCharArray(text), QStringLiteral(ORVANTA_VERSION));
    QVERIFY(VerQueryValueW(data.data(), L"\\StringFileInfo\\041904b0\\OriginalFilename",
                           reinterpret_cast<void **>(&text), &length));
    QCOMPARE(QString::fromWCharArray(text), originalName);
}

void TestExecutables::helpAndVersionPrintToTheStreamGiven_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("--help") << QStringLiteral("--help") << QByteArray("Использование: orvanta [ФАЙЛ]");
    QTest::newRow("--version") << QStringLiteral("--version") << QByteArray("orvanta " ORVANTA_VERSION);
}

// orvanta.exe is a windows program: given a pipe, it writes there, in UTF-8, opening no window.
void TestExecutables::helpAndVersionPrintToTheStreamGiven()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, firstLine);
    QProcess program;
    program.start(QStringLiteral(ORVANTA_EDITOR), {option});
    // False if the program did not start or still runs after a minute, as it would with a window
    // left open.
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray out = program.readAllStandardOutput();
    // A CR before the LF would stay in the compared part, so the line must end in LF alone.
    QCOMPARE(out.left(out.indexOf('\n')), firstLine);
}

void TestExecutables::icons_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QList<int>>("sizes");
    // The sizes stand in the order of the group's entries, since the lists are compared element by
    // element.
    QTest::newRow("128, the program's") << 128 << QList<int>{48, 32, 16};
    QTest::newRow("130, the window's") << 130 << QList<int>{32};
}

// Each icon group is there with its images, and Windows makes an icon of it.
void TestExecutables::icons()
{
    QFETCH(int, id);
    QFETCH(QList<int>, sizes);
    // Mapped as data: none of the program's code runs, only its resources can be reached.
    const HMODULE module = LoadLibraryExW(native(QStringLiteral(ORVANTA_EDITOR)), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    QVERIFY(group);
    const auto *directory = static_cast<const uchar *>(LockResource(LoadResource(module, group)));
    QVERIFY(directory && SizeofResource(module, group) >= 6);
    // The group starts with a 6-byte header whose last two bytes are the little-endian count of
    // images.
    const int count = directory[4] | directory[5] << 8;
    QList<int> found;
    // Entries start at 6, 20, 34 and so on. The width is a single byte, so 256 is stored as 0.
    for (int i = 0; i < count; ++i)
        found << (directory[6 + 14 * i] ? directory[6 + 14 * i] : 256); // each entry 14 bytes, width first
    QCOMPARE(found, sizes);
    // Loaded without LR_SHARED, the icon belongs to the test, which has to destroy it.
    const HICON icon = HICON(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
    QVERIFY(icon);
    DestroyIcon(icon);
    FreeLibrary(module);
}

QTEST_GUILESS_MAIN(TestExecutables)
#include "tst_executables_win.moc"
