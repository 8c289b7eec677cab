#include "configurationfile.h"

#include "codepage.h"

#include <QFile>
#include <QFileInfo>

#include <new>
#include <vector>

namespace orvanta {
namespace {

// The number of a value element's name, "P" and a decimal number without leading zeros; 0 for
// any other name.
qint64 valueNumber(QByteArrayView name)
{
    if (name.size() < 2 || name.size() > 12 || name[0] != 'P' || name[1] == '0')
        return 0;
    qint64 n = 0;
    for (char c : name.sliced(1)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

QByteArray configurationText(const QByteArray &bytes, bool *cutShort)
{
    QByteArray text;
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        // An odd last byte makes a unit with a zero high byte, as the zero padding after the
        // bytes read gives it.
        const qsizetype units = (bytes.size() - 1) / 2;
        QString utf16;
        utf16.reserve(units);
        for (qsizetype u = 0; u < units; ++u) {
            const qsizetype at = 2 + 2 * u;
            const char16_t low = uchar(bytes[at]);
            const char16_t high = at + 1 < bytes.size() ? uchar(bytes[at + 1]) : 0;
            const char16_t unit = char16_t(low | (high << 8));
            if (unit == 0)
                break;
            utf16.append(QChar(unit));
        }
        text = toCp1251(utf16);
    } else {
        const qsizetype zero = bytes.indexOf('\0');
        text = zero < 0 ? bytes : bytes.first(zero); // shared, not copied, when whole
    }
    if (cutShort)
        *cutShort = text.size() < bytes.size() / 2 - 20;
    return text;
}

ConfigurationFile ConfigurationFile::fromBytes(const QByteArray &bytes)
{
    ConfigurationFile file;
    file.m_readable = true;
    file.m_document.setDocument(configurationText(bytes, &file.m_cutShort));
    return file;
}

ConfigurationFile ConfigurationFile::load(const QString &path)
{
    ConfigurationFile file;
    const QFileInfo info(path);
    // A folder, a FIFO or a device is never opened: reading a FIFO would wait for a writer.
    if (!info.exists()) {
        file.m_error = QStringLiteral("%1: no such file").arg(path);
        return file;
    }
    if (!info.isFile()) {
        file.m_error = QStringLiteral("%1: not a regular file").arg(path);
        return file;
    }
    if (info.size() > kMaxSize) {
        file.m_error = QStringLiteral("%1: too large to read").arg(path);
        return file;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        file.m_error = QStringLiteral("%1: %2").arg(path, input.errorString());
        return file;
    }
    try {
        const QByteArray bytes = input.readAll();
        if (input.error() != QFileDevice::NoError) {
            file.m_error = QStringLiteral("%1: %2").arg(path, input.errorString());
            return file;
        }
        input.close();
        file = fromBytes(bytes);
    } catch (const std::bad_alloc &) {
        file = ConfigurationFile();
        file.m_error = QStringLiteral("%1: too large to read").arg(path);
    }
    return file;
}

SectionContent ConfigurationFile::section(Section section) const
{
    const SectionFormat &format = sectionFormat(section);
    SectionContent content;
    XmlDocument document = m_document;
    if (!document.findElement() || !document.intoElement() || !document.findElement(format.element))
        return content;

    // Each value is the first child of its name, wherever it stands. A field needs a value, so no
    // field lies beyond the number of children, and one walk can put each value straight into
    // its row: a value whose row lies beyond the children seen so far waits in `ahead` until
    // their number is known. Files the save writes have none.
    const qint64 k = format.valuesPerField;
    const qint64 first = format.firstValueNumber;
    SectionRows &fields = content.fields;
    std::vector<bool> seen;
    QVector<std::pair<qint64, QByteArray>> ahead;
    qint64 children = 0;
    const auto put = [&](qint64 n, QByteArray data) {
        if (n < first) {
            if (format.hasMarker && n == 1)
                content.marker = std::move(data);
            return;
        }
        const qsizetype row = qsizetype((n - first) / k);
        if (row >= fields.size()) {
            if (row >= fields.capacity())
                fields.reserve(qMax(row + 1, 2 * fields.capacity()));
            fields.resize(row + 1);
        }
        fields[row].value(int((n - first) % k)) = std::move(data);
    };
    while (document.findChildElement()) {
        ++children;
        const qint64 n = valueNumber(document.childName());
        if (n <= 0 || (size_t(n) < seen.size() && seen[size_t(n)]))
            continue;
        if (n >= first + k * children) {
            ahead.append({n, document.childData()});
            continue;
        }
        if (size_t(n) >= seen.size())
            seen.resize(size_t(first + k * (children + 1)), false);
        seen[size_t(n)] = true;
        put(n, document.childData());
    }
    // The first of each number wins: a value that waited came before any other of its number.
    const qint64 size = first + k * (children + 1);
    seen.assign(size_t(size), false);
    for (auto &[n, data] : ahead) {
        if (n < size && !seen[size_t(n)]) {
            seen[size_t(n)] = true;
            put(n, std::move(data));
        }
    }

    // The fields end before the first one without any value, or after the first whose last value
    // is empty.
    qsizetype count = 0;
    while (count < fields.size()) {
        const DictFieldRow &row = fields.at(count);
        bool any = false;
        for (int j = 0; j < k; ++j)
            any = any || !row.value(j).isEmpty();
        if (!any)
            break;
        ++count;
        if (row.value(int(k) - 1).isEmpty())
            break;
    }
    fields.resize(count);
    return content;
}

SectionRows ConfigurationFile::listedFields(Section section) const
{
    SectionRows rows = this->section(section).fields;
    rows.removeIf([](const DictFieldRow &row) { return row.dataCode.isEmpty(); });
    return rows;
}

} // namespace orvanta
