/*
 * Turns the bytes of an .xlsx file into the first sheet's rows of text, or into the reason why
 * that cannot be done. Minizip reads the archive through callbacks over a block of memory, Archive
 * unpacks one named part at a time, and pugixml parses it. firstSheetOf() goes from the workbook
 * and its relationships to the parts it needs, and loads the shared strings and the styles before
 * the sheet, because cells refer to both by index. The first cell that holds something other than
 * text ends the reading, and no rows are returned with an error.
 */
#include "workbook.h"

#include <QHash>

#include <pugixml.hpp>
#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

namespace orvanta::workbook {
namespace {

// The most one part of a workbook may unpack to: what a QByteArray holds. A zip that claims more
// is refused before it is unpacked.
constexpr ZPOS64_T kMaxPartSize = ZPOS64_T(INT_MAX) - 1;

// --- The zip, read from memory ----------------------------------------------------------

struct MemoryStream
{
    // A view and not a copy: the caller's bytes must stay alive as long as the archive.
    QByteArrayView bytes;
    ZPOS64_T at = 0;
};

// What is returned here is the `stream` that minizip hands to the other callbacks; the file name
// is ignored.
voidpf ZCALLBACK openMemory(voidpf opaque, const void *, int)
{
    static_cast<MemoryStream *>(opaque)->at = 0;
    return opaque;
}

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *memory = static_cast<MemoryStream *>(stream);
    // The position is capped at the size so that the unsigned subtraction cannot wrap. With 100
    // bytes and the position at 90, a request for 64 gets 10; at the end it gets 0.
    const ZPOS64_T left = ZPOS64_T(memory->bytes.size()) - std::min(memory->at, ZPOS64_T(memory->bytes.size()));
    const uLong n = uLong(std::min(ZPOS64_T(size), left));
    std::memcpy(buffer, memory->bytes.data() + memory->at, n);
    memory->at += n;
    return n;
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void *, uLong)
{
    // Reports that nothing was written; the archive is opened for reading.
    return 0;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryStream *>(stream)->at;
}

// Returns 0 on success and -1 on failure, which leaves the position as it was. The offset is
// unsigned, so a seek goes forward from its base.
long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *memory = static_cast<MemoryStream *>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = memory->at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = ZPOS64_T(memory->bytes.size()); break;
    default: return -1;
    }
    // The offset is compared with the room behind the base instead of being added first, so the
    // sum cannot overflow. With 100 bytes and a base of 90, an offset of 10 reaches the end and 11
    // is refused.
    if (offset > ZPOS64_T(memory->bytes.size()) - std::min(base, ZPOS64_T(memory->bytes.size())))
        return -1;
    memory->at = base + offset;
    return 0;
}

int ZCALLBACK closeMemory(voidpf, voidpf)
{
    // There is nothing to release: the stream is a member of Archive.
    return 0;
}

int ZCALLBACK memoryError(voidpf, voidpf)
{
    return 0;
}

struct UnzipCloser
{
    void operator()(void *zip) const { unzClose(zip); }
};

// Minizip keeps the address of m_stream, so an Archive must stay where it was constructed; a moved
// one would still read through the old object.
class Archive
{
public:
    explicit Archive(QByteArrayView bytes) : m_stream{bytes, 0}
    {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = openMemory;
        functions.zread_file = readMemory;
        functions.zwrite_file = writeMemory;
        functions.ztell64_file = tellMemory;
        functions.zseek64_file = seekMemory;
        functions.zclose_file = closeMemory;
        functions.zerror_file = memoryError;
        functions.opaque = &m_stream;
        // The name serves just to fill the parameter, as openMemory() ignores it. A null result
        // leaves m_zip empty, which isOpen() reports.
        m_zip.reset(unzOpen2_64("workbook", &functions));
    }

    bool isOpen() const { return bool(m_zip); }

    // The part's bytes; false with `*error` set when it is not there or cannot be unpacked.
    bool part(const QString &name, QByteArray *bytes, QString *error)
    {
        const QByteArray entry = name.toUtf8();
        // The 1 asks for a case-sensitive match of the part's name.
        if (unzLocateFile(m_zip.get(), entry.constData(), 1) != UNZ_OK) {
            *error = QStringLiteral("the workbook has no part %1").arg(name);
            return false;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(m_zip.get()) != UNZ_OK) {
            *error = QStringLiteral("the workbook's part %1 cannot be unpacked").arg(name);
            return false;
        }
        // The size the archive declares is checked before reserve() asks for that much memory.
        if (info.uncompressed_size > kMaxPartSize) {
            unzCloseCurrentFile(m_zip.get());
            *error = QStringLiteral("the workbook's part %1 unpacks to %2 bytes, more than can be read").arg(name).arg(info.uncompressed_size);
            return false;
        }
        bytes->clear();
        bytes->reserve(qsizetype(info.uncompressed_size));
        char piece[64 * 1024];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip.get(), piece, sizeof piece)) > 0) {
            // Stops as soon as more comes out than was declared. `n` is then still positive, so
            // the check after the loop reports the part as damaged.
            if (ZPOS64_T(bytes->size()) + ZPOS64_T(n) > info.uncompressed_size)
                break;
            bytes->append(piece, n);
        }
        // Closing a fully read entry also compares its checksum, so the result has to be looked at
        // even though the bytes are already there.
        const int closed = unzCloseCurrentFile(m_zip.get());
        if (n != 0 || closed != UNZ_OK || ZPOS64_T(bytes->size()) != info.uncompressed_size) {
            *error = QStringLiteral("the workbook's part %1 is damaged").arg(name);
            return false;
        }
        return true;
    }

private:
    // Declared before m_zip and so destroyed after it: unzClose() may still call back into the
    // stream.
    MemoryStream m_stream;
    std::unique_ptr<void, UnzipCloser> m_zip;
};

// --- The parts' XML ---------------------------------------------------------------------

// Elements by their name without a namespace prefix: writers differ in the prefixes they use.
bool named(const pugi::xml_node &node, const char *name)
{
    // Both "x:row" and "row" match "row".
    const char *full = node.name();
    const char *colon = std::strrchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

// Gives the first match, or a null node when there is none. A null node has no children, so calls
// can be nested and just the last result needs a test.
pugi::xml_node child(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && named(c, name))
            return c;
    }
    return {};
}

// Visits direct children in document order, which the callers rely on where an entry's position is
// its index.
template <typename Visit>
void eachChild(const pugi::xml_node &node, const char *name, Visit visit)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && named(c, name))
            visit(c);
    }
}

// An attribute by its name without a prefix ("r:id" is "id").
const char *attribute(const pugi::xml_node &node, const char *name)
{
    // A missing attribute gives nullptr, an empty one gives "", so a caller can tell them apart.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *full = a.name();
        const char *colon = std::strrchr(full, ':');
        if (std::strcmp(colon ? colon + 1 : full, name) == 0)
            return a.value();
    }
    return nullptr;
}

// load_buffer() parses a copy of the bytes, which lets firstSheetOf() reuse one buffer for the
// next part while this document is still in use.
bool parsed(pugi::xml_document &document, const QByteArray &bytes, const QString &name, QString *error)
{
    // Whitespace alone is a cell's text too.
    const pugi::xml_parse_result result = document.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                               pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result)
        *error = QStringLiteral("the workbook's part %1 is not well-formed XML (offset %2: %3)")
                         .arg(name).arg(result.offset).arg(QString::fromUtf8(result.description()));
    return bool(result);
}

// A workbook keeps a character that XML cannot hold as _xHHHH_, and an underscore that stands
// before what reads as such as _x005F_.
QString unescaped(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    const auto hex = [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, hence the look ahead to i + 6. "_x0041_" becomes "A",
        // while "_x005F_x0041_" becomes the literal "_x0041_": the escaped underscore is consumed
        // whole, and what follows it no longer begins with one.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && hex(text.at(i + 2)) && hex(text.at(i + 3))
            && hex(text.at(i + 4)) && hex(text.at(i + 5)) && text.at(i + 6) == u'_') {
            out.append(QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16))));
            // Together with the loop's own step this passes all seven characters.
            i += 6;
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

// The text of a string item: its <t>, or the <t> of each of its runs; the phonetic guides (<rPh>)
// are not part of it.
QString itemText(const pugi::xml_node &item)
{
    // A null item, such as a missing <is>, has no children and gives an empty string.
    QString text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (named(c, "t"))
            text += QString::fromUtf8(c.text().get());
        else if (named(c, "r"))
            text += QString::fromUtf8(child(c, "t").text().get());
    }
    return unescaped(text);
}

// A part's name from the target of a relationship of `from` (a part in xl/, say).
QString partName(const QString &folder, const QString &target)
{
    // A target from the archive's root loses its slash, since entry names have none:
    // "/xl/styles.xml" becomes "xl/styles.xml". Others are joined to the folder, so
    // "worksheets/sheet1.xml" in "xl" becomes "xl/worksheets/sheet1.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = folder.isEmpty() ? QStringList() : folder.split(u'/');
    for (const QString &piece : target.split(u'/')) {
        if (piece == QLatin1String(".."))
            parts.removeLast();
        else if (piece != u'.')
            parts.append(piece);
    }
    return parts.join(u'/');
}

// Whether a number format shows a number as a date or a time: one of Excel's own date formats, or
// a format of its own with days, months, years, hours or seconds outside quotes and brackets.
bool isDateFormat(int id, const QString &code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)
        || (id >= 71 && id <= 81))
        return true;
    // In dd.mm.yyyy the first d decides. The letters in 0" days" are quoted and those in [Red]0.00
    // are bracketed, so neither counts as a date. An empty code is no date.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i; // the next character is shown as it is
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("dmyhsDMYHS").contains(c))
            return true;
    }
    return false;
}

// "B3" from 0-based numbers; the column's letters as a spreadsheet counts them.
QString columnLetters(qsizetype column)
{
    QString letters;
    // The letters have no zero digit, hence the c - 1 at each step: column 25 is Z, and column 26
    // starts with c = 27, gives A, goes on with c = 1 and gives AA.
    for (qsizetype c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
    return letters;
}

// Row and column (from 0) of a reference such as "B3"; false when it is none.
bool cellPlace(const char *reference, qsizetype *row, qsizetype *column)
{
    // The results are stored just when the whole reference fits; on failure the caller's values
    // stay as they were.
    qsizetype c = 0, r = 0;
    const char *p = reference;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        // For "AB12" c goes from 1 to 1 * 26 + 2 = 28, so the column is 27 and the row 11. The
        // limits, Excel's own sheet size, also keep long input from overflowing.
        c = c * 26 + (*p - 'A' + 1);
        if (c > 16384)
            return false;
    }
    // Asks for at least one letter and a first digit other than 0, so the row is at least 1 and
    // never -1 after the subtraction.
    if (p == reference || *p < '1' || *p > '9')
        return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + (*p - '0');
        if (r > 1048576)
            return false;
    }
    if (*p)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

} // namespace

QString cellName(qsizetype row, qsizetype column)
{
    return columnLetters(column) + QString::number(row + 1);
}

bool looksLikeWorkbook(QByteArrayView bytes)
{
    // The signature fits other zip archives too; firstSheetOf() finds out whether the parts of a
    // workbook are inside.
    return bytes.startsWith("PK\x03\x04");
}

Read firstSheetOf(QByteArrayView bytes)
{
    Read read;
    // Dropping the rows keeps a result from carrying both rows and an error.
    const auto refused = [&](const QString &why) {
        read.rows.clear();
        read.error = why;
        return read;
    };
    Archive archive(bytes);
    if (!archive.isOpen())
        return refused(QStringLiteral("not a workbook: not a zip archive that can be read"));
    QString error;
    QByteArray part;

    // The workbook names its sheets in order; its relationships tell the parts they stand in.
    pugi::xml_document workbook, relations;
    // Each step runs just when the one before it succeeded, so `error` holds the first failure,
    // and `part` is parsed before it is filled again.
    if (!archive.part(QStringLiteral("xl/workbook.xml"), &part, &error) || !parsed(workbook, part, QStringLiteral("xl/workbook.xml"), &error)
        || !archive.part(QStringLiteral("xl/_rels/workbook.xml.rels"), &part, &error)
        || !parsed(relations, part, QStringLiteral("xl/_rels/workbook.xml.rels"), &error))
        return refused(error);
    const pugi::xml_node firstSheet = child(child(child(workbook, "workbook"), "sheets"), "sheet");
    // This is the relationship's id (r:id); the element's sheetId attribute has another name and
    // does not match.
    const char *sheetId = firstSheet ? attribute(firstSheet, "id") : nullptr;
    if (!sheetId)
        return refused(QStringLiteral("the workbook names no sheet"));
    QString sheetPart, stringsPart, stylesPart;
    eachChild(child(relations, "Relationships"), "Relationship", [&](const pugi::xml_node &relation) {
        const QString type = QString::fromUtf8(relation.attribute("Type").value());
        const QString target = partName(QStringLiteral("xl"), QString::fromUtf8(relation.attribute("Target").value()));
        // The sheet is found by its id, the strings and styles by the end of their type, because
        // the beginning of the type differs between variants of the format.
        if (std::strcmp(relation.attribute("Id").value(), sheetId) == 0)
            sheetPart = target;
        else if (type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = target;
        else if (type.endsWith(QLatin1String("/styles")))
            stylesPart = target;
    });
    if (sheetPart.isEmpty())
        return refused(QStringLiteral("the workbook's first sheet stands in no part"));

    // Cells name a string by its position, so an empty item has to take its place in the list too.
    // Without a strings part the list stays empty, and a cell that names a string is refused.
    QVector<QString> strings;
    if (!stringsPart.isEmpty()) {
        pugi::xml_document document;
        if (!archive.part(stringsPart, &part, &error) || !parsed(document, part, stringsPart, &error))
            return refused(error);
        eachChild(child(document, "sst"), "si", [&](const pugi::xml_node &item) { strings.append(itemText(item)); });
    }

    // Which cell formats show numbers as dates.
    QVector<bool> dateStyles;
    if (!stylesPart.isEmpty()) {
        pugi::xml_document document;
        if (!archive.part(stylesPart, &part, &error) || !parsed(document, part, stylesPart, &error))
            return refused(error);
        const pugi::xml_node styles = child(document, "styleSheet");
        // The formats are collected first, since the cell styles refer to them by id. An id
        // without a code looks up an empty string, and then the id alone decides.
        QHash<int, QString> codes;
        eachChild(child(styles, "numFmts"), "numFmt", [&](const pugi::xml_node &format) {
            codes.insert(format.attribute("numFmtId").as_int(), QString::fromUtf8(format.attribute("formatCode").value()));
        });
        eachChild(child(styles, "cellXfs"), "xf", [&](const pugi::xml_node &format) {
            const int id = format.attribute("numFmtId").as_int();
            dateStyles.append(isDateFormat(id, codes.value(id)));
        });
    }

    pugi::xml_document document;
    if (!archive.part(sheetPart, &part, &error) || !parsed(document, part, sheetPart, &error))
        return refused(error);
    part.clear();
    // Only the cells that hold something, in order; rows and cells may leave out their place.
    std::map<qsizetype, std::map<qsizetype, QString>> cells;
    qsizetype row = -1;
    for (pugi::xml_node r = child(child(child(document, "worksheet"), "sheetData"), "row"); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || !named(r, "row"))
            continue;
        // A row without a number follows the one before: after index 4 the default is 6, which is
        // index 5. Before the first row `row` is -1, so the default is 1.
        const long long number = r.attribute("r").as_llong(row + 2);
        // Numbers must rise from row to row, so a repeated row is refused instead of being merged
        // with the earlier one.
        if (number <= row + 1 || number > 1048576)
            return refused(QStringLiteral("the first sheet's row %1 stands out of order").arg(number));
        row = qsizetype(number - 1);
        qsizetype column = -1;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !named(c, "c"))
                continue;
            qsizetype cellRow = row, cellColumn = column + 1;
            // A reference, where given, must name this row and a column right of the last cell: B3
            // after C3 is refused, and so is B4 inside row 3.
            if (const char *reference = c.attribute("r").value(); *reference
                && (!cellPlace(reference, &cellRow, &cellColumn) || cellRow != row || cellColumn <= column))
                return refused(QStringLiteral("the first sheet's cell %1 stands out of order").arg(QString::fromUtf8(reference)));
            // Cells without text move the column on too, so that a following cell without a
            // reference lands in its right place.
            column = cellColumn;
            const QString name = cellName(row, column);
            const QString type = QString::fromUtf8(c.attribute("t").value());
            const pugi::xml_node value = child(c, "v");
            const QString shown = QString::fromUtf8(value.text().get());
            const auto holds = [&](const QString &what) {
                return refused(QStringLiteral("cell %1 holds %2, not text, so its text is gone: type it again into a cell "
                                              "formatted as text")
                                       .arg(name, what));
            };
            // Tested before the type, because a formula's cell also carries its last result, which
            // could otherwise pass for typed text. A cell that shares another's formula may have
            // an empty <f>, hence the shorter message.
            if (const pugi::xml_node formula = child(c, "f")) {
                const QString text = QString::fromUtf8(formula.text().get());
                return holds(text.isEmpty() ? QStringLiteral("a formula") : QStringLiteral("the formula =%1").arg(text));
            }
            QString text;
            if (type == u's') {
                // A cell without <v> gives -1 and is refused along with an index beyond the list.
                const qsizetype index = value.text().as_llong(-1);
                if (index < 0 || index >= strings.size() || shown.isEmpty())
                    return refused(QStringLiteral("cell %1 names the shared string %2, which the workbook has not").arg(name, shown));
                text = strings.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                text = itemText(child(c, "is"));
            } else if (type == QLatin1String("str")) {
                text = unescaped(shown);
            } else if (type == u'b') {
                return holds(QStringLiteral("the truth value %1").arg(shown == u'1' ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
            } else if (type == u'e') {
                return holds(QStringLiteral("the error %1").arg(shown));
            } else if (type == u'd') {
                return holds(QStringLiteral("the date %1").arg(shown));
            } else if (!value) {
                continue; // a cell with a format and nothing in it
            } else {
                // A cell without a style uses style 0. A style that is not in the list makes the
                // cell a plain number, which is refused as well, just in other words.
                const long long style = c.attribute("s").as_llong(0);
                if (style >= 0 && style < dateStyles.size() && dateStyles.at(qsizetype(style)))
                    return holds(QStringLiteral("a date (the number %1 shown as a date)").arg(shown));
                return holds(QStringLiteral("the number %1").arg(shown));
            }
            // Empty text is not stored, so it lengthens neither its row nor the sheet.
            if (!text.isEmpty())
                cells[row][column] = text;
        }
    }
    if (!cells.empty()) {
        // The map is sorted, so its last key is the last row with text. If B3 is the sole such
        // cell, three rows result: two empty ones and one with an empty string before the text.
        read.rows.resize(cells.rbegin()->first + 1);
        for (auto &[r, columns] : cells) {
            QStringList &out = read.rows[r];
            out.resize(columns.rbegin()->first + 1);
            for (auto &[c, text] : columns)
                out[c] = std::move(text);
        }
    }
    return read;
}

} // namespace orvanta::workbook
