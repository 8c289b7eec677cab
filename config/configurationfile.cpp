#include "configurationfile.h"

#include "codepage.h"

#include <QFile>
#include <QHashFunctions>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <vector>

namespace orvanta {
namespace {

struct LoadedText
{
    QByteArray text;
    bool cutShort = false;
    bool utf16 = false;
    bool utf8 = false;
    qsizetype zeroAt = -1;
    qsizetype behindZeroAt = -1;
    qsizetype notUtf8At = -1;
    QVector<ReplacedCharacter> replaced;
};

constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");

// Whether the XML declaration that opens the text names UTF-8 as its encoding, in any case.
bool declaresUtf8(QByteArrayView text)
{
    constexpr QByteArrayView opener("<?xml");
    // A declaration is short: one that does not end within these bytes is none.
    constexpr qsizetype kLongestDeclaration = 256;
    if (!text.startsWith(opener) || text.size() <= opener.size() || !XmlDocument::isBlank(text[opener.size()]))
        return false;
    const qsizetype close = text.first(qMin(text.size(), kLongestDeclaration)).indexOf("?>");
    if (close < 0)
        return false;
    const QByteArrayView declaration = text.first(close);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return false;
    at += QByteArrayView("encoding").size();
    const auto skipBlanks = [&] {
        while (at < declaration.size() && XmlDocument::isBlank(declaration[at]))
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=')
        return false;
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return false;
    const qsizetype valueEnd = declaration.indexOf(declaration[at], at + 1);
    return valueEnd > at
            && declaration.sliced(at + 1, valueEnd - at - 1).compare(QByteArrayView("UTF-8"), Qt::CaseInsensitive) == 0;
}

// The text in code page 1251, each character it cannot hold a '?' that is told in `replaced`.
void convertToCp1251(QStringView unicode, LoadedText &loaded)
{
    loaded.text = toCp1251(unicode);
    // One character of the text per character of the file, a surrogate pair being one.
    qsizetype source = 0;
    for (qsizetype i = 0; i < loaded.text.size(); ++i, ++source) {
        const char16_t c = unicode.at(source).unicode();
        char32_t character = c;
        if (QChar::isHighSurrogate(c) && source + 1 < unicode.size() && unicode.at(source + 1).isLowSurrogate())
            character = QChar::surrogateToUcs4(c, unicode.at(++source).unicode());
        if (loaded.text.at(i) == '?' && character != U'?')
            loaded.replaced.append({i, character});
    }
}

bool anyNonZero(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; });
}

// The document text of a file's bytes: UTF-16LE after an FF FE mark, and UTF-8 after an EF BB BF
// mark or under a declaration that names it, are converted to code page 1251; anything else is
// taken as it is; either way up to the first zero character.
LoadedText loadText(const QByteArray &bytes)
{
    LoadedText loaded;
    const QByteArrayView afterUtf8Mark = bytes.startsWith(kUtf8Mark) ? QByteArrayView(bytes).sliced(kUtf8Mark.size())
                                                                      : QByteArrayView();
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        loaded.utf16 = true;
        // An odd last byte makes a unit with a zero high byte, as the zero padding after the
        // bytes read gives it.
        const qsizetype units = (bytes.size() - 1) / 2;
        const auto unitAt = [&bytes](qsizetype u) {
            const qsizetype at = 2 + 2 * u;
            const char16_t low = uchar(bytes[at]);
            const char16_t high = at + 1 < bytes.size() ? uchar(bytes[at + 1]) : 0;
            return char16_t(low | (high << 8));
        };
        QString utf16;
        utf16.reserve(units);
        qsizetype u = 0;
        for (; u < units; ++u) {
            const char16_t unit = unitAt(u);
            if (unit == 0)
                break;
            utf16.append(QChar(unit));
        }
        convertToCp1251(utf16, loaded);
        if (u < units)
            loaded.zeroAt = loaded.text.size();
        for (qsizetype rest = u + 1; rest < units && loaded.behindZeroAt < 0; ++rest) {
            if (unitAt(rest) != 0)
                loaded.behindZeroAt = loaded.text.size();
        }
        loaded.cutShort = isCutShort(loaded.text.size(), bytes.size());
    } else if (afterUtf8Mark.data() || declaresUtf8(bytes)) {
        loaded.utf8 = true;
        const QByteArrayView text = afterUtf8Mark.data() ? afterUtf8Mark : QByteArrayView(bytes);
        const qsizetype zero = text.indexOf('\0');
        qsizetype notUtf8 = -1;
        loaded.text = utf8ToCp1251(zero < 0 ? text : text.first(zero), &notUtf8,
                                   [&loaded](qsizetype at, char32_t c) { loaded.replaced.append({at, c}); });
        if (notUtf8 >= 0) {
            loaded.notUtf8At = loaded.text.size();
        } else if (zero >= 0) {
            loaded.zeroAt = loaded.text.size();
            if (anyNonZero(text.sliced(zero + 1)))
                loaded.behindZeroAt = loaded.zeroAt;
            // Cut short as the same bytes in code page 1251 would be: UTF-8 takes more than a
            // byte for a character, and that alone is no sign of a cut.
            loaded.cutShort = isCutShort(bytes.size() - text.size() + zero, bytes.size());
        }
    } else {
        const qsizetype zero = bytes.indexOf('\0');
        loaded.text = zero < 0 ? bytes : bytes.first(zero); // shared, not copied, when whole
        if (zero >= 0) {
            loaded.zeroAt = zero;
            if (anyNonZero(QByteArrayView(bytes).sliced(zero + 1)))
                loaded.behindZeroAt = zero;
        }
        loaded.cutShort = isCutShort(loaded.text.size(), bytes.size());
    }
    return loaded;
}

} // namespace

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    // Any fixed seed: fingerprints are compared within one process only.
    constexpr size_t kSeed = 0x0c0f1751;
    return {true, bytes.size(), quint64(qHashBits(bytes.data(), size_t(bytes.size()), kSeed))};
}

ConfigurationFile ConfigurationFile::fromBytes(const QByteArray &bytes)
{
    ConfigurationFile file;
    LoadedText loaded = loadText(bytes);
    file.m_readable = true;
    file.m_fingerprint = FileFingerprint::of(bytes);
    file.m_cutShort = loaded.cutShort;
    file.m_encoding = loaded.utf16 ? Encoding::Utf16 : loaded.utf8 ? Encoding::Utf8 : Encoding::Cp1251;
    file.m_zeroAt = loaded.zeroAt;
    file.m_textBehindZeroAt = loaded.behindZeroAt;
    file.m_notUtf8At = loaded.notUtf8At;
    file.m_replaced = std::move(loaded.replaced);
    file.m_document.setDocument(std::move(loaded.text));
    return file;
}

bool ConfigurationFile::readBytes(const QString &path, QByteArray *bytes, QString *error)
{
    const QFileInfo info(path);
    // A folder, a FIFO or a device is never opened: reading a FIFO would wait for a writer.
    if (!info.exists()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    if (info.size() > kMaxSize) {
        *error = QStringLiteral("%1: too large to read").arg(path);
        return false;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, input.errorString());
        return false;
    }
    try {
        *bytes = input.readAll();
        if (input.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: %2").arg(path, input.errorString());
            bytes->clear();
            return false;
        }
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("%1: not enough memory to read its %2 bytes").arg(path).arg(info.size());
        return false;
    }
    return true;
}

ConfigurationFile ConfigurationFile::load(const QString &path)
{
    ConfigurationFile file;
    QByteArray bytes;
    if (!readBytes(path, &bytes, &file.m_error))
        return file;
    try {
        file = fromBytes(bytes);
    } catch (const std::bad_alloc &) {
        file = ConfigurationFile();
        file.m_error = QStringLiteral("%1: not enough memory to read its %2 bytes").arg(path).arg(bytes.size());
    }
    return file;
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
        return QByteArrayLiteral("byte that is not UTF-8 in a text that is");
    if (zeroEndsMarkup())
        return QByteArrayLiteral("zero byte: the text ends here, inside its markup (") + m_document.parseResult().reason
                + ')';
    return m_document.parseResult().reason;
}

bool ConfigurationFile::atSection(Section section, XmlDocument *document) const
{
    *document = m_document;
    document->resetPosition();
    return document->findElement() && document->intoElement() && document->findElement(sectionFormat(section).element);
}

SectionContent ConfigurationFile::section(Section section) const
{
    const SectionFormat &format = sectionFormat(section);
    SectionContent content;
    // Each value is the first child of its number, wherever it stands, and one walk over the
    // children puts each straight into its row, without the count ahead: a number within the
    // limit of the elements so far counts in any case; only one beyond waits for the whole count.
    const qint64 k = format.valuesPerField;
    const qint64 first = format.firstValueNumber;
    SectionRows &fields = content.fields;
    FirstOfEachNumber firstOfEach;
    qint64 highest = 0;
    const auto dataOf = [](QByteArrayView raw, bool encoded) {
        return encoded ? XmlDocument::decodedContent(raw) : raw.toByteArray();
    };
    const auto put = [&](qint64 n, QByteArrayView raw, bool encoded) {
        highest = qMax(highest, n);
        if (n < first) {
            if (format.hasMarker && n == 1)
                content.marker = dataOf(raw, encoded);
            return;
        }
        const qsizetype row = qsizetype(format.fieldOf(n));
        // Beyond the rows reserved, grown in place and by half again, the rows moved, not copied
        // (QList::reserve() copies); a field after the last one is appended inline.
        if (row == fields.size())
            fields.emplaceBack();
        else if (row > fields.size())
            fields.resize(row + 1);
        fields[row].value(format.placeOf(n)) = dataOf(raw, encoded);
    };
    struct Waiting
    {
        qint64 n;
        QByteArrayView raw;
        bool encoded;
    };
    std::vector<Waiting> waiting;
    qsizetype valueElements = 0;
    XmlDocument document;
    if (atSection(section, &document)) {
        // A row for every field the elements make, as a file holds them: rows that grow as
        // they are read leave blocks behind that nothing fills again.
        fields.reserve(document.childElementCount() / k + 1);
        forEachValueElementSoFar(document, [&](qint64 n, QByteArrayView raw, bool within, bool encoded) {
            ++valueElements;
            if (!within)
                waiting.push_back({n, raw, encoded});
            else if (firstOfEach.take(n))
                put(n, raw, encoded);
            return true;
        });
    }
    // A waiting element stands before every element of its number that was put: an earlier one
    // would have been within the limit too. So it is the value unless one that waited before it is.
    const qint64 limit = valueNumberLimit(valueElements);
    std::vector<qint64> beyond; // the fields of the value elements beyond reach
    FirstOfEachNumber firstWaiting;
    for (const Waiting &w : waiting) {
        if (w.n > limit)
            beyond.push_back(w.n < first ? -1 : format.fieldOf(w.n));
        else if (firstWaiting.take(w.n))
            put(w.n, w.raw, w.encoded);
    }
    const qint64 count = format.fieldCount(highest);
    fields.resize(count);
    std::sort(beyond.begin(), beyond.end());
    content.beyondReach = std::unique(beyond.begin(), beyond.end()) - beyond.begin();

    content.readCount = count;
    for (qint64 f = 0; f < count; ++f) {
        const DictFieldRow &row = fields.at(f);
        bool any = false;
        for (int j = 0; j < k; ++j)
            any = any || !row.value(j).isEmpty();
        if (!any || row.value(int(k) - 1).isEmpty()) {
            content.readCount = any ? f + 1 : f;
            content.behindEnd = count - f - 1;
            break;
        }
    }
    content.behindEnd += content.beyondReach;
    return content;
}

SectionRows ConfigurationFile::listedFields(Section section) const
{
    return listedFields(this->section(section));
}

SectionRows ConfigurationFile::listedFields(SectionContent content)
{
    SectionRows rows = std::move(content.fields);
    rows.resize(content.readCount);
    rows.removeIf([](const DictFieldRow &row) { return row.dataCode.isEmpty(); });
    return rows;
}

} // namespace orvanta
