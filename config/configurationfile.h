#pragma once

#include "failurekind.h"
#include "fieldrow.h"
#include "layoutscan.h"
#include "sectionfields.h"
#include "sections.h"
#include "textdecoding.h"
#include "xmldocument.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <utility>

namespace orvanta {

// A place in the document text, in characters from 1.
struct TextPlace
{
    qsizetype line = 1;
    qsizetype column = 1;
};

// Places of offsets asked for in ascending order, counted in one pass over the text however
// many are asked for.
class TextPlaceCounter
{
public:
    explicit TextPlaceCounter(QByteArrayView text) : m_text(text) {}
    TextPlace placeOf(qsizetype offset);

private:
    QByteArrayView m_text;
    qsizetype m_counted = 0; // the text before this offset is counted
    qsizetype m_line = 1;
    qsizetype m_lineStart = 0;
};

// What a file held when it was read, to tell later whether it has changed: its size and a hash
// of its bytes. A file that could not be read has the fingerprint of none.
struct FileFingerprint
{
    bool read = false;
    qint64 size = 0;
    quint64 hash = 0;

    static FileFingerprint of(QByteArrayView bytes);
    friend bool operator==(const FileFingerprint &a, const FileFingerprint &b)
    {
        return a.read == b.read && a.size == b.size && a.hash == b.hash;
    }
    friend bool operator!=(const FileFingerprint &a, const FileFingerprint &b) { return !(a == b); }
};

// A configuration file as read from disk: its text in code page 1251 and what it holds. A file
// that stands exactly as a save writes it is read by one scan of its bytes (LayoutScan); any
// other goes the full way, decoded and parsed. Both give the same sections.
// Reading never writes anything and never shows anything; the caller decides what to tell.
class ConfigurationFile
{
public:
    // The largest file taken; a larger one counts as unreadable.
    static constexpr qint64 kMaxSize = qint64(INT_MAX) - 2;

    // The full way is for comparing the two readings; every reader takes the scan first.
    enum class Reading { ScanFirst, FullWay };

    static ConfigurationFile load(const QString &path);
    // The bytes of a whole file, a UTF-16 byte-order mark included.
    // What is read is copied out of `bytes`, so rows outlive them; the file itself keeps them
    // (shared, as Qt shares them) for its text, which a fromRawData() caller keeps alive.
    static ConfigurationFile fromBytes(const QByteArray &bytes, Reading reading = Reading::ScanFirst);
    // The bytes of the file, or false with the reason ("PATH: why") and, where asked, its kind
    // and the system's own words (empty where the reason is ours); a folder, FIFO or device is
    // never opened.
    static bool readBytes(const QString &path, QByteArray *bytes, QString *error, FailureKind *kind = nullptr,
                          QString *systemError = nullptr);

    bool isReadable() const { return m_readable; }
    QString errorString() const { return m_error; }
    // Why the file could not be read, as readBytes() tells it: the kind and the system's words.
    FailureKind readFailure() const { return m_readFailure; }
    QString readSystemError() const { return m_readSystemError; }
    // A zero byte cut the text noticeably short ("Error file"); the text is used all the same.
    bool isCutShort() const { return m_cutShort; }
    // The bytes as read, to compare with what the file holds at a later save.
    FileFingerprint fingerprint() const { return m_fingerprint; }
    const QByteArray &text() const { return isScanned() ? m_scannedText : m_document.document(); }
    // The scan took the file: it is what every save writes, byte for byte, and its text is its bytes.
    bool isScanned() const { return m_scan.isTaken(); }
    // The scan of a file that isScanned(), whose views point into text().
    const LayoutScan &layoutScan() const { return m_scan; }

    // Text that is there but not well-formed XML, or not UTF-8 where it is to be. An empty text
    // is a new configuration, no error.
    bool isMalformed() const
    {
        return m_readable && !isScanned()
                && (m_notUtf8At >= 0 || (!text().isEmpty() && !m_document.isWellFormed()));
    }
    // Where the broken markup starts, what kind of break it is, and the English words for it.
    // Markup that a zero byte cuts off is told as that zero byte, at its place.
    TextPlace errorPlace() const;
    XmlParseStatus errorStatus() const;
    QByteArray errorReason() const;
    TextPlace placeOf(qsizetype offset) const;

    // Where a zero character ended the text, in the text; -1 when the file held none before its end.
    qsizetype zeroByteAt() const { return m_zeroAt; }
    // Where a zero character ended the text while more than zeros followed it; -1 otherwise.
    qsizetype textBehindZeroAt() const { return m_textBehindZeroAt; }
    // What turned into '?' on converting a UTF-16 or UTF-8 file.
    const QVector<ReplacedCharacter> &replacedCharacters() const { return m_replaced; }
    bool isUtf16() const { return m_encoding == TextEncoding::Utf16; }
    // Declared UTF-8, or marked so: converted to code page 1251 as UTF-16 is.
    bool isUtf8() const { return m_encoding == TextEncoding::Utf8; }

    SectionContent section(Section section) const;
    // The walks of sectionfields.h over the section's first element; nothing where it has none.
    // In a scanned file every value element counts.
    template<typename Visit, typename Beyond>
    void forEachValueElement(Section section, Visit &&visit, Beyond &&beyond) const
    {
        if (isScanned()) {
            m_scan.forEachValue(section, [&visit](qint64 n, QByteArrayView raw, bool) { return visit(n, raw); });
            return;
        }
        XmlDocument document;
        if (findSectionElement(m_document, section, &document))
            orvanta::forEachValueElement(document, std::forward<Visit>(visit), std::forward<Beyond>(beyond));
    }
    template<typename Visit>
    void forEachValueElement(Section section, Visit &&visit) const
    {
        forEachValueElement(section, std::forward<Visit>(visit), [](qint64) {});
    }
    template<typename Visit>
    void forEachValueElementSoFar(Section section, Visit &&visit) const
    {
        if (isScanned()) {
            m_scan.forEachValue(section, [&visit](qint64 n, QByteArrayView raw, bool escaped) {
                return visit(n, raw, true, escaped);
            });
            return;
        }
        XmlDocument document;
        if (findSectionElement(m_document, section, &document))
            orvanta::forEachValueElementSoFar(document, std::forward<Visit>(visit));
    }
    // The fields an editor lists: those Brisvane reads that have a data code.
    SectionRows listedFields(Section section) const { return orvanta::listedFields(this->section(section)); }

private:
    // The zero byte broke the markup: the parser stopped where a text breaks that ends too soon.
    bool zeroEndsMarkup() const;

    XmlDocument m_document; // empty where the scan took the file
    QByteArray m_scannedText;
    LayoutScan m_scan;
    QString m_error;
    QString m_readSystemError;
    FailureKind m_readFailure = FailureKind::None;
    QVector<ReplacedCharacter> m_replaced;
    FileFingerprint m_fingerprint;
    qsizetype m_zeroAt = -1;
    qsizetype m_textBehindZeroAt = -1;
    qsizetype m_notUtf8At = -1; // in the text, which ends there
    bool m_readable = false;
    bool m_cutShort = false;
    bool m_byteOrderMark = false;
    TextEncoding m_encoding = TextEncoding::Cp1251;
};

} // namespace orvanta
