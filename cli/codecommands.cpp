// The commands that find fields by their data code: set and remove.

#include "invocation.h"
#include "writesession.h"

#include "codepage.h"
#include "fieldvalue.h"

#include <algorithm>
#include <optional>

namespace orvanta::cli {
namespace {

// The values --name and --dictionary give, "***" for an empty one as in the picker.
struct GivenValues
{
    // Unset means that the option was not given, which keeps a field's present value; an option
    // given as empty is set and holds "***".
    std::optional<QByteArray> name, dictionary;
};

// Turns --name and --dictionary into the bytes to store. A --dictionary for a section that has
// none is a usage error, not left out in silence.
GivenValues valueArguments(const Invocation &invocation, Section section)
{
    if (invocation.dictionary && !sectionFormat(section).hasDictionary())
        invocation.usage(QStringLiteral("section %1 has no dictionary").arg(invocation.arguments.at(1)));
    GivenValues values;
    if (invocation.name)
        values.name = orLeftEmpty(valueArgument(invocation, *invocation.name, "name"));
    if (invocation.dictionary)
        values.dictionary = orLeftEmpty(valueArgument(invocation, *invocation.dictionary, "dictionary"));
    return values;
}

// A data code may not be empty, unlike a name, which becomes "***". The word in what completes the
// message, as in "the data code is empty".
QByteArray codeArgument(const Invocation &invocation, const QString &value, const char *what)
{
    const QByteArray code = valueArgument(invocation, value, what);
    if (code.isEmpty())
        invocation.usage(QStringLiteral("the %1 is empty").arg(QLatin1String(what)));
    return code;
}

// Turns indexes into rows counted from 1, as list prints them: 0 and 2 give "1, 3".
QString rowList(const QVector<qsizetype> &rows)
{
    QStringList numbers;
    for (const qsizetype row : rows)
        numbers << QString::number(row + 1);
    return numbers.join(QStringLiteral(", "));
}

} // namespace

// Looks for the data code among the rows: one match is changed in place, none adds a field,
// several are refused. The arguments are checked before the session is opened, so a usage error
// ends the run first.
int setCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    const QByteArray code = codeArgument(invocation, invocation.arguments.at(2), "data code");
    const GivenValues values = valueArguments(invocation, section);
    std::optional<QByteArray> after;
    if (invocation.after)
        after = codeArgument(invocation, *invocation.after, "data code of --after");

    // The true lets a FILE that does not exist start a new configuration; remove passes false.
    WriteSession session(invocation, true);
    const SectionRows asRead = session.rows(section);
    QVector<qsizetype> standing;
    for (qsizetype i = 0; i < asRead.size(); ++i) {
        if (asRead.at(i).dataCode == code)
            standing.append(i);
    }
    if (standing.size() > 1)
        fail(Refused, QStringLiteral("nothing written to %1: data code %2 stands in rows %3 of section %4; set changes one field")
                              .arg(writtenName(invocation), fromCp1251(code), rowList(standing), invocation.arguments.at(1)));
    SectionRows rows = asRead;
    if (standing.size() == 1) {
        // Changes the copy only; asRead must keep the old values for commitRows to compare with.
        FieldRow &row = rows[standing.first()];
        row.name = values.name.value_or(row.name);
        row.dictionary = values.dictionary.value_or(row.dictionary);
    } else {
        FieldRow field;
        field.dataCode = code;
        // A name not given becomes empty here and then "***". One that was given has been through
        // orLeftEmpty already.
        field.name = orLeftEmpty(values.name.value_or(QByteArray()));
        if (sectionFormat(section).hasDictionary())
            field.dictionary = orLeftEmpty(values.dictionary.value_or(QByteArray()));
        // Without --after, or when no field has its code, this is the end and the field is
        // appended. Otherwise it goes behind the first match: a match at index 1 inserts at index
        // 2.
        const auto before = !after ? rows.cend()
                                   : std::find_if(rows.cbegin(), rows.cend(), [&](const FieldRow &r) { return r.dataCode == *after; });
        rows.insert(before == rows.cend() ? rows.size() : before - rows.cbegin() + 1, field);
    }
    return commitRows(invocation, session, section, rows, &asRead);
}

// Takes out every field of the code, the others keeping their order. Without a match rows equals
// asRead, and commitRows is called all the same.
int removeCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    const QByteArray code = codeArgument(invocation, invocation.arguments.at(2), "data code");
    WriteSession session(invocation, false);
    const SectionRows asRead = session.rows(section);
    SectionRows rows = asRead;
    rows.removeIf([&](const FieldRow &row) { return row.dataCode == code; });
    return commitRows(invocation, session, section, rows, &asRead);
}

} // namespace orvanta::cli
