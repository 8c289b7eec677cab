#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstdio>

namespace orvanta::cli {

// One of the standard streams, remembering the first failure to write it: a full disk, a closed
// pipe or a stream the program was started without.
class OutputStream
{
public:
    explicit OutputStream(FILE *file) : m_file(file) {}

    // Started without the stream: a write fails as one to a closed descriptor does; a run that
    // writes nothing there does not fail.
    void setClosed();
    // A console takes characters, not bytes: the UTF-8 written is shown as text there, whatever
    // code page the console has.
    void setConsole();
    bool write(QByteArrayView bytes);
    bool flush();
    bool failed() const { return m_error != 0; }
    QString errorString() const;

private:
    FILE *m_file;
    bool m_closed = false;
    int m_error = 0;
    // Set for a console; keeps a character cut between two writes until its last byte comes.
    QStringDecoder m_consoleText;
};

// Puts the standard streams in the state the program needs: binary on Windows, and a closed
// one held open on the null device so that no file the program opens takes its number; tells
// which of stdin, stdout and stderr were closed.
void prepareStandardStreams(bool *inClosed, bool *outClosed, bool *errClosed);

// Whether `file` is a console that takes characters (on Windows); a pipe or a file takes bytes.
bool isConsole(FILE *file);
// Writes `text` to the console `file`; the errno of the failure, or 0.
int writeConsole(FILE *file, QStringView text);

} // namespace orvanta::cli
