/*
 * Turns fields into CSV text and CSV text back into records. A reader that does not know the
 * delimiter calls delimiterOf first and gives its answer to parse, as import does. The functions
 * share no state and compare single bytes, so the bytes of a field pass through undecoded.
 */
#include "csvtext.h"

#include <algorithm>

namespace orvanta::cli::csv {

void appendField(QByteArray &out, QByteArrayView field, char delimiter)
{
    const auto special = [delimiter](char c) { return c == '"' || c == delimiter || c == '\r' || c == '\n'; };
    if (std::none_of(field.begin(), field.end(), special)) {
        out.append(field);
        return;
    }
    // Quotes inside are doubled so that parse can tell them from the closing one: a"b is written
    // as "a""b".
    out.append('"');
    for (const char c : field) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

Parsed parse(QByteArrayView text, char delimiter)
{
    Parsed parsed;
    Record record;
    record.number = 1;
    QByteArray field;
    qsizetype at = 0;
    const qsizetype size = text.size();
    // `inField`: the error is in the field being read, rather than after the last complete one.
    const auto fail = [&](const char *what, bool inField = true) {
        // The field being read is not yet in record.fields, hence the 1 added: a fault within the
        // third field finds two stored and reports 3. Records already read are dropped, so a
        // caller never gets part of a text.
        parsed.error = QString::fromLatin1(what);
        parsed.errorRecord = record.number;
        parsed.errorField = record.fields.size() + (inField ? 1 : 0);
        parsed.records.clear();
        return parsed;
    };
    // Each pass reads one field, and the byte after it decides what follows. A delimiter always
    // starts another field, so "a," gives two, the second empty.
    for (;;) {
        field.clear();
        bool quoted = false;
        if (at < size && text[at] == '"') {
            quoted = true;
            ++at;
            for (;;) {
                if (at >= size)
                    return fail("a quoted field is not closed");
                const char c = text[at++];
                if (c == '"') {
                    if (at < size && text[at] == '"') {
                        field.append('"');
                        ++at;
                        continue;
                    }
                    break;
                }
                field.append(c);
            }
        } else {
            const qsizetype start = at;
            while (at < size && text[at] != delimiter && text[at] != '\n' && text[at] != '\r') {
                if (text[at] == '"')
                    return fail("a quote inside a field that does not start with one");
                ++at;
            }
            field = text.sliced(start, at - start).toByteArray();
        }
        record.fields.append(field);
        if (at < size && text[at] == delimiter) {
            ++at;
            continue;
        }
        const bool end = at >= size;
        if (!end) {
            if (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n')
                at += 2;
            else if (text[at] == '\n')
                ++at;
            else
                return fail(quoted ? "text after a closing quote" : "a CR that is not followed by LF", false);
        }
        // A line holding only "" is kept as a record of one empty field, while a blank line is
        // dropped. The number advances for both, so later errors still name the right row.
        if (!(record.fields.size() == 1 && record.fields.first().isEmpty() && !quoted))
            parsed.records.append(record);
        if (end || at >= size)
            break;
        record.fields.clear();
        ++record.number;
    }
    return parsed;
}

char delimiterOf(QByteArrayView text)
{
    // A doubled quote flips this twice and leaves it as it was, so escaped quotes need no case of
    // their own.
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';' || c == '\t'))
            return c;
        else if (!quoted && (c == '\r' || c == '\n'))
            break;
    }
    return ',';
}

} // namespace orvanta::cli::csv
