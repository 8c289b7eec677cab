// apply: a change that diff told carried onto another file.

#include "invocation.h"
#include "jsoninput.h"
#include "outputformats.h"
#include "writesession.h"

#include "changeapplication.h"
#include "codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvanta::cli {
namespace {

// One section of CHANGES with its steps. The steps stand by kind, removed, changed, added, then
// moved, and within a kind in the order of the JSON array, which is the order applyChanges gets
// them in.
struct SectionChanges
{
    Section section;
    QVector<FieldChange> changes;
};

// diff's JSON as steps per section, or a refusal that says where it is not.
QVector<SectionChanges> changesOf(const QByteArray &bytes, const QString &label)
{
    // Puts the place before the reason, as in "main.added[0]: not an object"; an empty place
    // leaves the reason alone. The code after each refusal reads the value as already checked, so
    // fail must not return.
    const auto refuse = [&](const QString &where, const QString &why) -> void {
        fail(Failed, QStringLiteral("%1: not the JSON of 'diff --format json': %2%3")
                             .arg(label, where.isEmpty() ? QString() : where + QStringLiteral(": "), why));
    };
    // The parser and the search for duplicate keys both count offsets in input.text(), not in the
    // bytes read, so each offset goes through sourceOffset before it is told.
    JsonInput input;
    QString unreadable;
    if (!input.read(bytes, &unreadable))
        refuse({}, unreadable);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input.text(), &error);
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("offset %1").arg(input.sourceOffset(error.offset)), error.errorString());
    // The parser keeps the last of two equal keys: a step of the first would be dropped unseen.
    QString duplicate;
    qsizetype duplicateAt = 0;
    if (firstDuplicateKey(input.text(), &duplicate, &duplicateAt))
        refuse(QStringLiteral("offset %1").arg(input.sourceOffset(duplicateAt)),
               QStringLiteral("the key \"%1\" stands a second time in its object").arg(duplicate));
    if (!document.isObject())
        refuse({}, QStringLiteral("not an object of sections"));
    const QJsonObject top = document.object();
    // applyCommand takes all.first() when no step changes anything, so an object without sections
    // must not get past here.
    if (top.isEmpty())
        refuse({}, QStringLiteral("no section"));
    QVector<SectionChanges> all;
    // QJsonObject iterates in key order, so the sections come out as additional, journal, main
    // however the file orders them. Equal keys were refused above, so each section comes at most
    // once.
    for (auto s = top.constBegin(); s != top.constEnd(); ++s) {
        const QString sectionKey = s.key();
        const std::optional<Section> known = sectionNamed(sectionKey);
        if (!known)
            refuse({}, QStringLiteral("unknown section '%1'").arg(sectionKey));
        if (!s.value().isObject())
            refuse(sectionKey, QStringLiteral("not an object"));
        const QJsonObject kinds = s.value().toObject();
        SectionChanges section{*known, {}};
        const bool dictionary = sectionFormat(section.section).hasDictionary();
        // Reads entry[key] as the values of one field, in code page 1251 like the rows of the file
        // it is matched against. The place grows with each level, so that a bad name is told as
        // "main.changed[2].old.name".
        const auto fieldAt = [&](const QJsonObject &entry, const char *key, const QString &where) {
            const QString at = where + u'.' + QLatin1String(key);
            if (!entry.value(QLatin1String(key)).isObject())
                refuse(at, QStringLiteral("not an object of code, name%1").arg(dictionary ? QStringLiteral(" and dictionary") : QString()));
            const QJsonObject object = entry.value(QLatin1String(key)).toObject();
            FieldRow row;
            const char *names[] = {"code", "name", "dictionary"};
            // Where valuesPerField is 2 the loop ends before "dictionary"; the check after it
            // looks for that key instead.
            for (int v = 0; v < sectionFormat(section.section).valuesPerField; ++v) {
                const QJsonValue value = object.value(QLatin1String(names[v]));
                if (!value.isString())
                    refuse(at, QStringLiteral("\"%1\" is not a string").arg(QLatin1String(names[v])));
                const QString text = value.toString();
                // Asked of the text before it is converted, so that a value with a reason against
                // it never reaches toCp1251.
                const QString refused = refusedValue(text);
                if (!refused.isEmpty())
                    refuse(at + u'.' + QLatin1String(names[v]), refused);
                row.value(v) = toCp1251(text);
            }
            // The loop does not look at this key in a section without dictionaries, so without the
            // check its value would be dropped unseen.
            if (!dictionary && object.contains(QStringLiteral("dictionary")))
                refuse(at, QStringLiteral("a dictionary, which section %1 has not").arg(sectionKey));
            if (row.dataCode.isEmpty())
                refuse(at, QStringLiteral("the data code is empty"));
            return row;
        };
        // Reads a row counted from 1 and returns it counted from 1. A missing key is no double and
        // is refused, as are 0 and 2.5, whose floor is 2.
        const auto rowAt = [&](const QJsonObject &entry, const char *key, const QString &where) {
            const QJsonValue value = entry.value(QLatin1String(key));
            const double row = value.toDouble();
            // Compared before it is converted: a number beyond the integer's range has no conversion.
            if (!value.isDouble() || !(row >= 1) || row != std::floor(row))
                refuse(where + u'.' + QLatin1String(key), QStringLiteral("not a row number"));
            // Also bounds the number before the cast to qsizetype below.
            if (row > double(ConfigurationFile::kMaxSize))
                refuse(where + u'.' + QLatin1String(key),
                       QStringLiteral("%1 is beyond any row a file can hold").arg(value.toVariant().toString()));
            return qsizetype(row);
        };
        // The order of this table, not that of the JSON, sets the order of the steps.
        const struct { const char *key; FieldChange::Kind kind; } kindKeys[] = {
            {"removed", FieldChange::Removed}, {"changed", FieldChange::Changed},
            {"added", FieldChange::Added}, {"moved", FieldChange::Moved},
        };
        for (const auto &k : kindKeys) {
            const QString where = sectionKey + u'.' + QLatin1String(k.key);
            // All four arrays must be there, even when empty: a missing one is refused rather than
            // taken for no steps of that kind.
            if (!kinds.value(QLatin1String(k.key)).isArray())
                refuse(sectionKey, QStringLiteral("no array \"%1\"").arg(QLatin1String(k.key)));
            const QJsonArray entries = kinds.value(QLatin1String(k.key)).toArray();
            for (qsizetype i = 0; i < entries.size(); ++i) {
                // Counts entries from 0, as JSON arrays are indexed, unlike the rows inside them,
                // which count from 1.
                const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
                if (!entries.at(i).isObject())
                    refuse(at, QStringLiteral("not an object"));
                const QJsonObject entry = entries.at(i).toObject();
                FieldChange change;
                change.kind = k.kind;
                switch (k.kind) {
                case FieldChange::Removed:
                    change.field = fieldAt(entry, "field", at);
                    break;
                case FieldChange::Changed:
                    // Both sides are kept: the old values are what the field should hold in the
                    // other file, the new ones what it gets.
                    change.old = fieldAt(entry, "old", at);
                    change.field = fieldAt(entry, "new", at);
                    break;
                case FieldChange::Added:
                case FieldChange::Moved: {
                    change.field = fieldAt(entry, "field", at);
                    // The same member holds the target row of both kinds, though the JSON calls it
                    // "row" for an added field and "to" for a moved one.
                    change.row = rowAt(entry, k.kind == FieldChange::Added ? "row" : "to", at);
                    // A code names the field to stand behind; null leaves change.after unset, for
                    // a field that comes first. A missing key reads as undefined, which is not
                    // null, so it is refused, and so is an empty string.
                    const QJsonValue after = entry.value(QStringLiteral("after"));
                    if (after.isString() && !after.toString().isEmpty())
                        change.after = toCp1251(after.toString());
                    else if (!after.isNull())
                        refuse(at, QStringLiteral("\"after\" is neither a data code nor null (a diff that names no \"after\" is "
                                                  "older than apply)"));
                    break;
                }
                }
                section.changes.append(change);
            }
        }
        all.append(section);
    }
    return all;
}

// Writes the values with a blank between them, each through appendJsonString, so that a blank
// inside a value is not taken for the gap between two.
QByteArray quotedValues(const FieldRow &row, int valuesPerField)
{
    QByteArray out;
    appendRowValues(out, row, valuesPerField, ' ', appendJsonString);
    return out;
}

// Tells each conflict on a line of stderr, and keeps it for --format json's answer.
void tellConflicts(Invocation &invocation, Section section, const QVector<ChangeConflict> &conflicts)
{
    Streams &streams = invocation.streams;
    const bool dictionary = sectionFormat(section).hasDictionary();
    for (const ChangeConflict &conflict : conflicts) {
        const QJsonValue expected = jsonOf(conflict.expected, dictionary);
        // The same values go under "expected" or "toAdd", and the other key is null: expectedNone
        // means that the step wanted to add a field, not that it looked for one.
        invocation.conflicts.append(QJsonObject{
                {QStringLiteral("section"), QLatin1String(sectionFormat(section).name)},
                {QStringLiteral("code"), fromCp1251(conflict.code)},
                {QStringLiteral("expected"), conflict.expectedNone ? QJsonValue() : expected},
                {QStringLiteral("toAdd"), conflict.expectedNone ? expected : QJsonValue()},
                {QStringLiteral("found"), conflict.found ? QJsonValue(jsonOf(*conflict.found, dictionary)) : QJsonValue()}});
        // The line is built in code page 1251, as the data code and the values are, and decoded
        // once at the end. An addition that meets other values reads: conflict: main: A1: expected
        // to add "A1" "x" "y", found "A1" "z" "y".
        QByteArray line = QByteArray("conflict: ") + sectionFormat(section).name + ": " + conflict.code + ": expected ";
        if (conflict.expectedNone)
            line.append("to add ");
        line.append(quotedValues(conflict.expected, sectionFormat(section).valuesPerField)).append(", found ");
        if (conflict.found)
            line.append(quotedValues(*conflict.found, sectionFormat(section).valuesPerField));
        else
            line.append("no field of that data code");
        message(streams, fromCp1251(line));
    }
}

} // namespace

// Reads and checks all of CHANGES before the session is opened, then works out each section in
// memory. Conflicts are counted over all the sections before the refusal, so that one run tells
// them all.
int applyCommand(Invocation &invocation)
{
    // Both would read the same stream, and the second would find it used up.
    if (invocation.arguments.at(0) == u'-' && invocation.arguments.at(1) == u'-')
        invocation.usage(QStringLiteral("only one of FILE and CHANGES can be the standard input"));
    QString label;
    // changesOf takes the label by reference, so it sees the name that readInput fills in
    // whichever argument is evaluated first. Taken by value, it could still be empty.
    const QVector<SectionChanges> all = changesOf(readInput(invocation.streams, invocation.arguments.at(1), &label), label);

    // Every section's steps on the file as read, then one commit of them all: a conflict
    // anywhere writes nothing, and no other writer comes in between.
    WriteSession session(invocation, false);
    // asRead gets every section that CHANGES names, changedSections only those whose rows differ
    // after the steps.
    SavedSections asRead;
    SavedSections changedSections;
    qsizetype conflicts = 0;
    for (const SectionChanges &changes : all) {
        QVector<ChangeConflict> found;
        bool changed = false;
        const SectionRows read = session.rows(changes.section);
        const SectionRows rows = applyChanges(read, changes.changes, &found, &changed);
        tellConflicts(invocation, changes.section, found);
        conflicts += found.size();
        asRead.set(changes.section, read);
        if (changed)
            changedSections.set(changes.section, rows);
    }
    // Comes before any commit, so a conflict in one section also holds back the sections that had
    // none.
    if (conflicts)
        fail(Refused, QStringLiteral("nothing written to %1: %2 %3 with %4")
                              .arg(writtenName(invocation)).arg(conflicts)
                              .arg(conflicts == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts"), label));
    // Every step was done already. The run still ends in commitRows, given the first section's
    // rows as they were read; asRead has them, since the loop set every section of all.
    if (changedSections.isEmpty()) {
        const Section first = all.first().section;
        return commitRows(invocation, session, SavedSections(first, *asRead.rows(first)), &asRead);
    }
    return commitRows(invocation, session, changedSections, &asRead);
}

} // namespace orvanta::cli
