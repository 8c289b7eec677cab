#include "configurationfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStringList>

#include <new>

namespace orvanta {
namespace {

// Whether the symbolic link `path` leads, link after link, back to a link it passed: the system
// gives up on such a path as it gives up on a chain too long to follow, so both count.
bool isLinkLoop(const QString &path)
{
    // The most links the systems follow in one path (Linux's limit, MAXSYMLINKS).
    constexpr int kMostLinks = 40;
    QStringList passed;
    QFileInfo link(path);
    for (int hop = 0; link.isSymLink(); ++hop) {
        const QString at = link.absoluteFilePath();
        if (hop >= kMostLinks || passed.contains(at))
            return true;
        passed.append(at);
        link = QFileInfo(link.symLinkTarget());
    }
    return false;
}

} // namespace

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    // Any fixed seed: fingerprints are compared within one process only.
    constexpr size_t kSeed = 0x0c0f1751;
    return {true, bytes.size(), quint64(qHashBits(bytes.data(), size_t(bytes.size()), kSeed))};
}

ConfigurationFile ConfigurationFile::fromBytes(const QByteArray &bytes, Reading reading)
{
    ConfigurationFile file;
    file.m_readable = true;
    file.m_fingerprint = FileFingerprint::of(bytes);
    if (reading == Reading::ScanFirst) {
        // The scan takes only code page 1251 without a zero byte, so the text is the bytes.
        file.m_scannedText = bytes;
        file.m_scan = LayoutScan::of(file.m_scannedText);
        if (file.isScanned())
            return file;
        file.m_scannedText.clear();
    }
    DecodedText decoded = decodeText(bytes);
    file.m_cutShort = decoded.cutShort;
    file.m_encoding = decoded.encoding;
    file.m_byteOrderMark = decoded.byteOrderMark;
    file.m_zeroAt = decoded.zeroAt;
    file.m_textBehindZeroAt = decoded.behindZeroAt;
    file.m_notUtf8At = decoded.notUtf8At;
    file.m_replaced = std::move(decoded.replaced);
    file.m_document.setDocument(std::move(decoded.text));
    return file;
}

bool ConfigurationFile::readBytes(const QString &path, QByteArray *bytes, QString *error, FailureKind *kind,
                                  QString *systemError)
{
    const auto fail = [&](const QString &why, FailureKind failure, bool bySystem) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        if (kind)
            *kind = failure;
        if (systemError)
            *systemError = bySystem ? why : QString();
        return false;
    };
    const QFileInfo info(path);
    // A folder, a FIFO or a device is never opened: reading a FIFO would wait for a writer.
    if (!info.exists()) {
        if (info.isSymLink() && isLinkLoop(path))
            return fail(QStringLiteral("a loop of symbolic links"), FailureKind::Other, false);
        return fail(QStringLiteral("no such file"), FailureKind::NoSuchFile, false);
    }
    if (!info.isFile())
        return fail(QStringLiteral("not a regular file"), FailureKind::NotRegularFile, false);
    if (info.size() > kMaxSize)
        return fail(QStringLiteral("too large to read"), FailureKind::Other, false);
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        const FailureKind failure = failureOfLastSystemCall();
        return fail(input.errorString(), failure == FailureKind::None ? FailureKind::Other : failure, true);
    }
    try {
        *bytes = input.readAll();
        if (input.error() != QFileDevice::NoError) {
            const FailureKind failure = failureOfLastSystemCall();
            bytes->clear();
            return fail(input.errorString(), failure == FailureKind::None ? FailureKind::Other : failure, true);
        }
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("not enough memory to read its %1 bytes").arg(info.size()), FailureKind::OutOfMemory, false);
    }
    return true;
}

ConfigurationFile ConfigurationFile::load(const QString &path)
{
    ConfigurationFile file;
    QByteArray bytes;
    if (!readBytes(path, &bytes, &file.m_error, &file.m_readFailure, &file.m_readSystemError))
        return file;
    try {
        file = fromBytes(bytes);
    } catch (const std::bad_alloc &) {
        file = ConfigurationFile();
        file.m_error = QStringLiteral("%1: not enough memory to read its %2 bytes").arg(path).arg(bytes.size());
        file.m_readFailure = FailureKind::OutOfMemory;
    }
    return file;
}

SectionContent ConfigurationFile::section(Section section) const
{
    if (!isScanned())
        return readSectionContent(m_document, section);
    // Every field is read and listed: the scan took no field behind the section's end.
    SectionContent content;
    if (sectionFormat(section).hasMarker)
        content.marker = kMarker.toByteArray();
    content.fields = m_scan.fields(section);
    content.readCount = content.fields.size();
    return content;
}

TextPlace TextPlaceCounter::placeOf(qsizetype offset)
{
    offset = qBound<qsizetype>(m_counted, offset, m_text.size());
    const QByteArrayView between = m_text.sliced(m_counted, offset - m_counted);
    const qsizetype lastBreak = between.lastIndexOf('\n');
    if (lastBreak >= 0) {
        m_line += between.count('\n');
        m_lineStart = m_counted + lastBreak + 1;
    }
    m_counted = offset;
    return {m_line, offset - m_lineStart + 1};
}

TextPlace ConfigurationFile::placeOf(qsizetype offset) const
{
    return TextPlaceCounter(text()).placeOf(offset);
}

bool ConfigurationFile::zeroEndsMarkup() const
{
    return m_zeroAt >= 0 && !m_document.isWellFormed() && m_document.parseResult().inLastMarkup;
}

TextPlace ConfigurationFile::errorPlace() const
{
    if (m_notUtf8At >= 0)
        return placeOf(m_notUtf8At);
    return placeOf(zeroEndsMarkup() ? m_zeroAt : m_document.parseResult().offset);
}

XmlParseStatus ConfigurationFile::errorStatus() const
{
    if (m_notUtf8At >= 0)
        return XmlParseStatus::NotUtf8;
    return zeroEndsMarkup() ? XmlParseStatus::ZeroByte : m_document.parseResult().status;
}

QByteArray ConfigurationFile::errorReason() const
{
    if (m_notUtf8At >= 0)
        return m_byteOrderMark ? QByteArrayLiteral("byte that is not UTF-8 in a text marked as UTF-8 by its byte-order mark")
                               : QByteArrayLiteral("byte that is not UTF-8 in a text declared UTF-8");
    if (zeroEndsMarkup())
        return QByteArrayLiteral("zero byte: the text ends here, inside its markup (") + m_document.parseResult().reason
                + ')';
    return m_document.parseResult().reason;
}

} // namespace orvanta
