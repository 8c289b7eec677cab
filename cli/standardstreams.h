#pragma once

// orvanta-cli's standard streams: setting them up at start and writing to them with every
// failure noticed, on every system.
//
// Calling sequence: prepareStandardStreams() first thing in main(), before any file is opened;
// then an OutputStream for stdout and for stderr, with setClosed() for a stream that was closed
// and setConsole() where isConsole() says so; write() and finally flush(), whose failure the
// program reports and turns into its exit status.
//
// - Per-system parts are in standardstreams_posix.cpp and standardstreams_win.cpp.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstdio>

namespace orvanta::cli {

// One of the standard output streams. It remembers the first failure to write it (a full disk, a
// closed pipe, or a stream the program was started without) and writes nothing after it.
class OutputStream
{
public:
    explicit OutputStream(FILE *file) : m_file(file) {}

    // The program was started without this stream: a write fails as a write to a closed
    // descriptor does (EBADF), but a run that writes nothing to it does not fail.
    void setClosed();
    // The stream is a Windows console, which takes characters rather than bytes: the UTF-8
    // written is converted and shown correctly whatever code page the console uses.
    void setConsole();
    bool write(QByteArrayView bytes);
    bool flush();
    bool failed() const { return m_error != 0; }
    QString errorString() const;

private:
    FILE *m_file;
    bool m_closed = false;
    int m_error = 0;
    // Valid only for a console. It holds back a UTF-8 character split between two writes until
    // its last byte arrives.
    QStringDecoder m_consoleText;
};

// Puts the standard streams in the state the program needs and tells which of stdin, stdout and
// stderr were closed at start. On Windows they are switched to binary, so no LF becomes CR LF.
// A closed one is opened on the null device, so that no file the program opens gets its number
// and receives output meant for the stream.
void prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed);

// Whether `file` is a Windows console, which takes characters; a pipe or a file takes bytes, and
// on other systems the answer is always false, since a terminal takes UTF-8 bytes.
bool isConsole(FILE *file);
// Writes `text` to the console `file`; returns the errno of the failure, or 0.
int writeConsole(FILE *file, QStringView text);

} // namespace orvanta::cli
