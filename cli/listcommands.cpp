// list and export: a section's fields printed, or written as CSV (or as a workbook, workbookfields.cpp).

#include "invocation.h"
#include "outputformats.h"
#include "workbookfields.h"

#include "codepage.h"
#include "configurationsave.h"
#include "savetarget.h"
#include "writesession.h"

#include <QFileInfo>

namespace orvanta::cli {
namespace {

// An option that was not given leaves CsvForm's own default in place.
CsvForm csvFormArguments(const Invocation &invocation)
{
    CsvForm form;
    if (invocation.delimiter) {
        const QString &d = *invocation.delimiter;
        // The value must match one of these in full, so taking its first character loses nothing.
        // The word "tab" spares a script from having to quote a real tab character.
        if (d == u"," || d == u";" || d == u"\t" || d == u"tab")
            form.delimiter = d == u"tab" ? '\t' : char(d.at(0).unicode());
        else
            invocation.usage(QStringLiteral("unknown delimiter '%1': ',', ';' or tab").arg(d));
    }
    if (invocation.formulas) {
        if (*invocation.formulas != u"keep" && *invocation.formulas != u"quote")
            invocation.usage(QStringLiteral("unknown --formulas '%1': keep or quote").arg(*invocation.formulas));
        form.quoteFormulas = *invocation.formulas == u"quote";
    }
    return form;
}

} // namespace

// The section and the format are checked before the file is read, so a mistake in the arguments is
// told even when the file could not be read.
int listCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    const QString format = invocation.format.value_or(QStringLiteral("tsv"));
    if (format != u"tsv" && format != u"csv" && format != u"json")
        invocation.usage(QStringLiteral("unknown format '%1': tsv, csv or json").arg(format));
    // Declared outside the block so that the rows outlive the Source, whose parsed text is
    // released before the listing is built.
    SectionRows rows;
    {
        const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, false, Failed);
        rows = source.file.listedFields(section);
    }
    const bool dictionary = sectionFormat(section).hasDictionary();
    QByteArray listing;
    if (format == u"csv") {
        listing = csvOf(section, rows);
    } else if (format == u"json") {
        listing.append('[');
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The separator goes before each object but the first, so no comma trails. An empty
            // section gives "[]", and a filled one has each object on a line of its own.
            listing.append(i ? ",\n{\"code\":" : "\n{\"code\":");
            appendJsonString(listing, rows.at(i).dataCode);
            listing.append(",\"name\":");
            appendJsonString(listing, rows.at(i).name);
            if (dictionary) {
                listing.append(",\"dictionary\":");
                appendJsonString(listing, rows.at(i).dictionary);
            }
            listing.append('}');
        }
        listing.append(rows.isEmpty() ? "]\n" : "\n]\n");
    } else {
        for (const FieldRow &row : rows) {
            appendListLine(listing, row, dictionary);
            listing.append('\n');
        }
    }
    // The rows are no longer needed, and the conversion below makes a second copy of the whole
    // listing, so their memory is given back first.
    rows.clear();
    // The listing is built in code page 1251 and converted once as a whole. This works because the
    // tabs, quotes and brackets put around the values are ASCII, the same bytes in both encodings.
    print(invocation.streams, cp1251ToUtf8(listing));
    return Done;
}

int exportCommand(Invocation &invocation)
{
    const Section section = sectionArgument(invocation, invocation.arguments.at(1));
    // Decided before the CSV options are looked at, so csvFormArguments() does not check them for
    // a workbook.
    if (exportsWorkbook(invocation, invocation.output.value_or(QStringLiteral("-"))))
        return exportWorkbook(invocation, section, invocation.output.value_or(QStringLiteral("-")));
    const CsvForm form = csvFormArguments(invocation);
    QByteArray text;
    // csvOf() puts the place of the first unquoted formula-like cell here. It stays empty when
    // there is none or when such cells are quoted, and then no warning is given.
    QString formula;
    QString label;
    QString sourcePath;
    {
        const Source source = readSource(invocation.streams, invocation.arguments.at(0), false, false, Failed);
        text = csvOf(section, source.file.listedFields(section), form, &formula);
        label = source.label;
        // Empty when the configuration came from the standard input, and the comparison with the
        // target below is then skipped.
        sourcePath = source.path;
    }
    if (!formula.isEmpty())
        message(invocation.streams, QStringLiteral("warning: %1: %2 begins with =, +, -, @, TAB or CR, which a spreadsheet may run "
                                                   "as a formula; --formulas=quote writes such cells behind a '")
                                            .arg(label, formula));
    text = cp1251ToUtf8(text);
    // The byte-order mark tells a spreadsheet that the text is UTF-8.
    const QByteArrayView mark = "\xEF\xBB\xBF";
    const QString output = invocation.output.value_or(QStringLiteral("-"));
    if (output == u'-') {
        print(invocation.streams, mark);
        print(invocation.streams, text);
        return Done;
    }
    const QString target = absolutePath(output);
    // The CSV would take the configuration's place, without the lock that guards it.
    if (!sourcePath.isEmpty()
        && (SaveTarget(target).finalPath() == SaveTarget(sourcePath).finalPath() || QFileInfo(target) == QFileInfo(sourcePath)))
        fail(Failed, QStringLiteral("nothing written to %1: it is the configuration exported, which the CSV would replace").arg(shownPath(target)));
    // The text is not sent once the mark has failed, and the result tells writeOutputFile()
    // whether both went through.
    writeOutputFile(target, [&](const TextDrain &drain) { return drain(mark) && drain(text); });
    return Done;
}

} // namespace orvanta::cli
