// A writing command's save, from the lock to the commit, and how every writing command ends.

#include "writesession.h"

#include "codepage.h"
#include "configurationsave.h"
#include "outputformats.h"
#include "rowalignment.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace orvanta::cli {
namespace {

// For --dry-run: whether the target holds other bytes than `built`, which a save would write.
bool wouldChange(const Invocation &invocation, const Source &source, const QByteArray &built)
{
    const QString target = absolutePath(invocation.output.value_or(invocation.arguments.at(0)));
    if (target == source.path)
        return source.isNew || built != source.bytes;
    QByteArray held;
    QString error;
    return !QFileInfo::exists(target) || !ConfigurationFile::readBytes(target, &held, &error) || held != built;
}

} // namespace

WriteSession::WriteSession(Invocation &invocation, bool mayBeNew)
    : m_invocation(invocation), m_toStdout(invocation.output.value_or(invocation.arguments.at(0)) == u'-'),
      m_target(m_toStdout ? QString() : absolutePath(invocation.output.value_or(invocation.arguments.at(0)))),
      m_session(m_target)
{
    if (!m_toStdout && !invocation.dryRun && !m_session.lock(waitUpTo(ConfigurationLock::kWaitMs)))
        fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(m_target), m_session.result().errorString));
    const QString nothing = m_toStdout ? QString() : QStringLiteral("nothing written to %1").arg(shownPath(m_target));
    m_source = readSource(invocation.streams, invocation.arguments.at(0), mayBeNew, true, Failed, nothing);
    m_session.use(m_source.path, m_source.file, m_source.bytes);
}

// Out of line: inlined into apply's loop, the destructor made a compiler see the source as
// perhaps never built.
WriteSession::~WriteSession() = default;

int WriteSession::commit(Section section, const SectionRows &rows)
{
    Streams &streams = m_invocation.streams;
    // As the commit refuses them, before anything is written or printed.
    if (m_invocation.dryRun || m_toStdout) {
        const QString refused = SaveSession::refusedRows(section, rows);
        if (!refused.isEmpty())
            fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)")
                                 .arg(m_toStdout ? QStringLiteral("the standard output") : shownPath(m_target), refused));
    }
    if (m_invocation.dryRun && !m_invocation.json())
        printChange(section, rows);
    // What the save would lose is told, and refuses the save unless forced; written to a
    // file, the save finds it in the build it writes.
    const auto mayLose = [&](const QVector<CheckFinding> &losses) {
        streams.err.write(checkLines(m_source, losses, m_invocation.force ? QStringLiteral("orvanta-cli: warning: ")
                                                                           : QStringLiteral("orvanta-cli: ")));
        if (m_invocation.force)
            return true;
        message(streams, QStringLiteral("nothing written to %1: saving the %2 section would lose what is told above; "
                                        "--force writes it all the same")
                                 .arg(m_toStdout ? QStringLiteral("the standard output") : shownPath(m_target),
                                      QLatin1String(sectionFormat(section).name)));
        return false;
    };
    const bool checked = !m_source.isNew && !m_source.bytes.isEmpty();
    if (checked && !m_referencesTold) {
        m_referencesTold = true;
        streams.err.write(checkLines(m_source, numericReferences(m_source.file), QStringLiteral("orvanta-cli: warning: ")));
    }
    if (m_invocation.dryRun || m_toStdout) {
        const QVector<CheckFinding> losses = checked ? m_session.losses(section) : QVector<CheckFinding>();
        if (!losses.isEmpty() && !mayLose(losses))
            return Refused;
        if (m_toStdout && !m_invocation.dryRun)
            print(streams, m_session.build(section, rows));
        return Done;
    }
    const SaveResult &saved = m_session.commit(section, rows, checked ? SaveSession::LossGate(mayLose)
                                                                      : SaveSession::LossGate());
    if (m_session.lossesRefused())
        return Refused;
    if (!saved)
        fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(saved.targetPath), saved.errorString));
    return Done;
}

void WriteSession::printChange(Section section, const SectionRows &rows) const
{
    const ConfigurationFile after = ConfigurationFile::fromBytes(m_session.build(section, rows));
    QByteArray out;
    for (const Section s : kListedOrder) {
        const SectionRows a = this->rows(s);
        const SectionRows b = after.listedFields(s);
        appendDifferences(out, s, a, b, alignRows(a, b));
    }
    print(m_invocation.streams, fromCp1251(out).toUtf8());
}
void printWriteJson(Invocation &invocation, bool changed, const QJsonObject &differences)
{
    const QJsonObject json{{QStringLiteral("file"), writtenName(invocation)}, {QStringLiteral("changed"), changed},
                           {QStringLiteral("differences"), differences}};
    print(invocation.streams, QJsonDocument(json).toJson(QJsonDocument::Indented));
}

int commitRows(Invocation &invocation, WriteSession &session, Section section, const SectionRows &rows,
               const SectionRows *asRead, QJsonObject *differences, bool *changedOut)
{
    const Source &source = session.source();
    const bool inPlace = !source.path.isEmpty() && (!invocation.output || absolutePath(*invocation.output) == source.path);
    const bool nothingToDo = asRead && inPlace && !source.isNew && rows == *asRead;
    bool changed = false;
    if (!nothingToDo) {
        const int code = session.commit(section, rows);
        if (code != Done || (invocation.dryRun && !invocation.json()))
            return code;
        if (invocation.dryRun)
            changed = wouldChange(invocation, source, buildConfiguration(section, rows, source.file));
        else
            changed = invocation.output.value_or(invocation.arguments.at(0)) == u'-' || session.lastSave().changed;
        if (source.isNew && !invocation.dryRun && invocation.output.value_or(source.path) != u'-')
            message(invocation.streams, QStringLiteral("created a new configuration %1").arg(writtenName(invocation)));
    }
    if (!invocation.json() && !differences)
        return Done;
    QJsonObject json;
    const ConfigurationFile after = changed ? ConfigurationFile::fromBytes(buildConfiguration(section, rows, source.file))
                                            : ConfigurationFile();
    for (const Section s : kListedOrder) {
        const SectionRows a = source.file.listedFields(s);
        const SectionRows b = changed ? after.listedFields(s) : a;
        json.insert(QLatin1String(sectionFormat(s).name), jsonDifferences(s, a, b, alignRows(a, b)));
    }
    if (differences) {
        *differences = json;
        *changedOut = changed;
    } else {
        printWriteJson(invocation, changed, json);
    }
    return Done;
}

} // namespace orvanta::cli
