// diff: the fields added, removed, changed and moved between two files.

#include "invocation.h"
#include "outputformats.h"
#include "writesession.h"

#include "codepage.h"
#include "rowalignment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>

namespace orvanta::cli {

// Compares section by section: alignRows pairs the rows of A and B, and its changes feed both the
// output and the exit status.
int diffCommand(Invocation &invocation)
{
    const QString format = invocation.format.value_or(QStringLiteral("text"));
    if (format != u"text" && format != u"json")
        invocation.usage(QStringLiteral("unknown format '%1': text or json").arg(format));
    QVector<Section> sections(std::begin(kListedOrder), std::end(kListedOrder));
    if (invocation.arguments.size() > 2)
        sections = {sectionArgument(invocation, invocation.arguments.at(2))};
    // Standard input can be read to its end only once, so the second read would find nothing left.
    if (invocation.arguments.at(0) == u'-' && invocation.arguments.at(1) == u'-')
        invocation.usage(QStringLiteral("only one of A and B can be the standard input"));
    // Trouble is passed along so that a failed read is not taken for the status Different.
    const Source a = readSource(invocation.streams, invocation.arguments.at(0), false, false, Trouble);
    const Source b = readSource(invocation.streams, invocation.arguments.at(1), false, false, Trouble);
    bool differ = false;
    QByteArray out;
    QJsonObject json;
    for (const Section section : sections) {
        const SectionRows ra = a.file.listedFields(section);
        const SectionRows rb = b.file.listedFields(section);
        const QVector<RowChange> changes = alignRows(ra, rb);
        // Once set, this stays set: a later section without changes cannot turn the result back to
        // Equal.
        differ = differ || !changes.isEmpty();
        // The JSON gets a key for each compared section, even one whose list of changes is empty.
        if (format == u"json")
            json.insert(QLatin1String(sectionFormat(section).name), jsonDifferences(section, ra, rb, changes));
        else
            appendDifferences(out, section, ra, rb, changes);
    }
    // The text form is gathered in code page 1251 and converted once here; toJson already gives
    // UTF-8.
    const QByteArray text = format == u"json" ? QJsonDocument(json).toJson(QJsonDocument::Indented) : cp1251ToUtf8(out);
    // -o FILE: the bytes go to the file as they are, where a shell's redirection (PowerShell's
    // above all) would encode them again.
    if (invocation.output && *invocation.output != u'-')
        writeOutputFile(absolutePath(*invocation.output), [&](const TextDrain &drain) { return drain(text); }, Trouble);
    else
        print(invocation.streams, text);
    // Returned only after the output is written, so a write that fails through Trouble does not
    // end as Equal or Different.
    return differ ? Different : Equal;
}
} // namespace orvanta::cli
