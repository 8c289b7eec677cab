/*
 * Sends bytes to a C stream, or as decoded text to a console, and keeps the error number of the
 * first failure. After that, write and flush return false without touching the stream.
 */
#include "standardstreams.h"

#include <cerrno>
#include <cstring>

namespace orvanta::cli {

void OutputStream::setClosed()
{
    m_closed = true;
}

void OutputStream::setConsole()
{
    // A valid decoder is what makes write take the console path.
    m_consoleText = QStringDecoder(QStringDecoder::Utf8);
}

bool OutputStream::write(QByteArrayView bytes)
{
    if (m_error)
        return false;
    if (m_closed && !bytes.isEmpty())
        m_error = EBADF;
    if (m_closed)
        return !m_error;
    if (m_consoleText.isValid()) {
        if (!bytes.isEmpty()) {
            const QString text = m_consoleText.decode(bytes);
            m_error = writeConsole(m_file, text);
        }
        return !m_error;
    }
    // Cleared so that an old errno is not taken for this failure; EIO serves when none is set.
    errno = 0;
    if (!bytes.isEmpty() && std::fwrite(bytes.data(), 1, size_t(bytes.size()), m_file) != size_t(bytes.size()))
        m_error = errno ? errno : EIO;
    return !m_error;
}

bool OutputStream::flush()
{
    if (m_error)
        return false;
    if (m_closed)
        return true;
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        m_error = errno ? errno : EIO;
    return !m_error;
}

QString OutputStream::errorString() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

} // namespace orvanta::cli
