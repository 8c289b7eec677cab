// The commands that work on a field by its row: add, edit, delete and move; and resave, which
// changes no row.

#include "invocation.h"
#include "writesession.h"

#include "codepage.h"
#include "fieldvalue.h"
#include "savetarget.h"

#include <optional>

namespace orvanta::cli {

// Values from the command line are checked and converted before the session opens; --after has to
// wait, because its upper limit is the number of rows in the file.
int addCommand(Invocation &invocation)
{
    const QStringList &args = invocation.arguments;
    const Section section = sectionArgument(invocation, args.at(1));
    FieldRow field;
    field.dataCode = valueArgument(invocation, args.at(2), "data code");
    // value() gives an empty string for an argument that was left out, where at() may not be
    // called, so the name and the dictionary are optional.
    field.name = valueArgument(invocation, args.value(3), "name");
    field.dictionary = valueArgument(invocation, args.value(4), "dictionary");
    if (field.dataCode.isEmpty())
        invocation.usage(QStringLiteral("the data code is empty"));
    if (args.size() > 4 && !sectionFormat(section).hasDictionary())
        invocation.usage(QStringLiteral("section %1 has no dictionary").arg(args.at(1)));
    field.name = orLeftEmpty(field.name);
    if (sectionFormat(section).hasDictionary())
        field.dictionary = orLeftEmpty(field.dictionary);

    WriteSession session(invocation, true);
    SectionRows rows = session.rows(section);
    // A row number counted from 1 is also the index just behind that row, so nothing is
    // subtracted: --after 2 inserts at index 2, as the new third row, and --after 0 puts the field
    // first.
    const qsizetype at = invocation.after ? rowArgument(invocation, *invocation.after, 0, rows.size(), QStringLiteral("--after"))
                                          : rows.size();
    rows.insert(at, field);
    return commitRows(invocation, session, section, rows);
}

int editCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    if (!invocation.code && !invocation.name && !invocation.dictionary)
        invocation.usage(QStringLiteral("edit changes what --code, --name or --dictionary gives, and none is given"));
    if (invocation.dictionary && !sectionFormat(section).hasDictionary())
        invocation.usage(QStringLiteral("section %1 has no dictionary").arg(invocation.arguments.at(1)));
    // An unset optional means that the option was not given and the field keeps its old value; an
    // option given with an empty value is still set.
    std::optional<QByteArray> code, name, dictionary;
    if (invocation.code) {
        code = valueArgument(invocation, *invocation.code, "data code");
        if (code->isEmpty())
            invocation.usage(QStringLiteral("the data code is empty"));
    }
    // The picker's "***" for a name or dictionary left empty.
    if (invocation.name)
        name = orLeftEmpty(valueArgument(invocation, *invocation.name, "name"));
    if (invocation.dictionary)
        dictionary = orLeftEmpty(valueArgument(invocation, *invocation.dictionary, "dictionary"));

    WriteSession session(invocation, false);
    SectionRows rows = session.rows(section);
    // `row` refers into the local list, so the assignments below change what commitRows()
    // receives; adding or removing rows while it is held would leave it dangling.
    FieldRow &row = rows[listedRow(invocation, rows, invocation.arguments.at(2), QStringLiteral("row"))];
    if (code)
        row.dataCode = *code;
    if (name)
        row.name = *name;
    if (dictionary)
        row.dictionary = *dictionary;
    return commitRows(invocation, session, section, rows);
}

int deleteCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    WriteSession session(invocation, false);
    SectionRows rows = session.rows(section);
    // listedRow() gives an index into `rows`, ready for removeAt(), so nothing is subtracted here.
    rows.removeAt(listedRow(invocation, rows, invocation.arguments.at(2), QStringLiteral("row")));
    return commitRows(invocation, session, section, rows);
}

int moveCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    WriteSession session(invocation, false);
    SectionRows rows = session.rows(section);
    const qsizetype from = listedRow(invocation, rows, invocation.arguments.at(2), QStringLiteral("row"));
    // Both places are looked up in the list as it stood before the move, and the field ends at the
    // target index: with A B C D, moving index 0 to index 2 gives B C A D.
    rows.move(from, listedRow(invocation, rows, invocation.arguments.at(3), QStringLiteral("target row")));
    return commitRows(invocation, session, section, rows);
}

int resaveCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    WriteSession session(invocation, false);
    // A file the scan takes whole is what the save writes: in place there is nothing to write,
    // and no row to list for it.
    const Source &source = session.source();
    // Without --output the target is the source itself; an --output that names the same file
    // counts as in place too. A source without a path cannot be saved in place.
    const bool inPlace = !source.path.isEmpty() && (!invocation.output || sameFile(absolutePath(*invocation.output), source.path));
    // With --json the shortcut is not taken, and the run goes on through commitRows().
    if (inPlace && source.file.isScanned() && !invocation.json())
        return Done;
    return commitRows(invocation, session, section, session.rows(section));
}

} // namespace orvanta::cli
