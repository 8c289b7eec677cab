// A writing command's save, from the lock to the commit, and how every writing command ends.

#include "writesession.h"

#include "codepage.h"
#include "configurationsave.h"
#include "outputformats.h"
#include "rowalignment.h"
#include "savetarget.h"

#include <QJsonDocument>

#include <memory>

namespace orvanta::cli {
namespace {

// How long a writer waits for another writer's lock: ConfigurationLock::kWaitMs, or as many
// milliseconds as ORVANTA_LOCK_WAIT_MS says, so that a test that waits it out takes no time.
int lockWaitMs()
{
    bool isNumber = false;
    const int injected = qEnvironmentVariableIntValue("ORVANTA_LOCK_WAIT_MS", &isNumber);
    return isNumber && injected >= 0 ? injected : ConfigurationLock::kWaitMs;
}

// The bounded wait, which tells once on stderr that it waits and for what: a script that stands
// still for a few seconds says why.
LockWait toldWait(Streams &streams, const QString &target)
{
    const int waitMs = lockWaitMs();
    const LockWait bounded = waitUpTo(waitMs);
    auto told = std::make_shared<bool>(false);
    return [&streams, target, waitMs, bounded, told](const ConfigurationLock &lock) {
        if (!*told) {
            *told = true;
            message(streams, QStringLiteral("waiting up to %1 s to write %2: %3")
                                     .arg(waitMs / 1000.0).arg(shownPath(target), lock.errorString()));
            // Seen before the wait, not at the end: on Windows stderr to a pipe is buffered.
            streams.err.flush();
        }
        return bounded(lock);
    };
}

} // namespace

WriteSession::WriteSession(Invocation &invocation, bool mayBeNew)
    : m_invocation(invocation), m_toStdout(invocation.output.value_or(invocation.arguments.at(0)) == u'-'),
      m_target(m_toStdout ? QString() : absolutePath(invocation.output.value_or(invocation.arguments.at(0)))),
      m_session(m_target)
{
    // --dry-run takes the lock too, so that it meets what the write would meet in its words: a
    // missing folder, a folder or file system that may not be written, a target no save
    // replaces. The lock goes again with the session.
    if (!m_toStdout && !m_session.lock(toldWait(invocation.streams, m_target)))
        fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(m_target), m_session.result().errorString));
    const QString nothing = m_toStdout ? QString() : QStringLiteral("nothing written to %1").arg(shownPath(m_target));
    m_source = readSource(invocation.streams, invocation.arguments.at(0), mayBeNew, true, Failed, nothing);
    m_session.use(m_source.path, m_source.file, m_source.bytes);
}

// Out of line: inlined into apply's loop, the destructor made a compiler see the source as
// perhaps never built.
WriteSession::~WriteSession() = default;

bool WriteSession::writesInPlace() const
{
    const std::optional<QString> &output = m_invocation.output;
    return !m_source.path.isEmpty() && (!output || sameFile(absolutePath(*output), m_source.path));
}

namespace {

// "the main section", "the main and journal sections": the sections a save writes, for messages.
QString sectionsNamed(const SavedSections &sections)
{
    QStringList names;
    for (const Section s : kListedOrder) {
        if (sections.rows(s))
            names << QLatin1String(sectionFormat(s).name);
    }
    if (names.size() == 1)
        return QStringLiteral("the %1 section").arg(names.first());
    const QString last = names.takeLast();
    return QStringLiteral("the %1 and %2 sections").arg(names.join(QStringLiteral(", ")), last);
}

} // namespace

int WriteSession::commit(const SavedSections &sections)
{
    Streams &streams = m_invocation.streams;
    // As the commit refuses them, before anything is written or printed.
    if (m_invocation.dryRun || m_toStdout) {
        const QString refused = SaveSession::refusedRows(sections);
        if (!refused.isEmpty())
            fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)")
                                 .arg(m_toStdout ? QStringLiteral("the standard output") : shownPath(m_target), refused));
    }
    if (m_invocation.dryRun && !m_invocation.json())
        print(streams, changeText(sections));
    // What the save would lose is told, and refuses the save unless forced; written to a
    // file, the save finds it in the build it writes.
    const auto mayLose = [&](const QVector<CheckFinding> &losses) {
        streams.err.write(checkLines(m_source, losses, m_invocation.force ? QStringLiteral("orvanta-cli: warning: ")
                                                                           : QStringLiteral("orvanta-cli: ")));
        if (m_invocation.force)
            return true;
        m_invocation.findings = jsonFindings(m_source, losses);
        m_invocation.refusal = QStringLiteral("nothing written to %1: saving %2 would lose what is told above; "
                                              "--force writes it all the same")
                                       .arg(m_toStdout ? QStringLiteral("the standard output") : shownPath(m_target),
                                            sectionsNamed(sections));
        message(streams, m_invocation.refusal);
        return false;
    };
    const bool checked = !m_source.isNew && !m_source.bytes.isEmpty();
    if (checked && !m_referencesTold) {
        m_referencesTold = true;
        streams.err.write(checkLines(m_source, numericReferences(m_source.file), QStringLiteral("orvanta-cli: warning: ")));
    }
    if (m_invocation.dryRun || m_toStdout) {
        const QVector<CheckFinding> losses = checked ? m_session.losses(sections) : QVector<CheckFinding>();
        if (!losses.isEmpty() && !mayLose(losses))
            return Refused;
        if (m_toStdout && !m_invocation.dryRun)
            print(streams, m_session.build(sections));
        return Done;
    }
    const SaveResult &saved = m_session.commit(sections, checked ? SaveSession::LossGate(mayLose) : SaveSession::LossGate());
    if (m_session.lossesRefused())
        return Refused;
    if (!saved)
        fail(Failed, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(saved.targetPath), saved.errorString));
    return Done;
}

QByteArray WriteSession::changeText(const SavedSections &sections) const
{
    const ConfigurationFile after = ConfigurationFile::fromBytes(m_session.build(sections));
    QByteArray out;
    for (const Section s : kListedOrder) {
        const SectionRows a = this->rows(s);
        const SectionRows b = after.listedFields(s);
        appendDifferences(out, s, a, b, alignRows(a, b));
    }
    return cp1251ToUtf8(out);
}

void printWriteJson(Invocation &invocation, bool changed, bool created, const QJsonObject &differences)
{
    const QJsonObject json{{QStringLiteral("file"), writtenName(invocation)}, {QStringLiteral("changed"), changed},
                           {QStringLiteral("created"), created}, {QStringLiteral("differences"), differences}};
    print(invocation.streams, QJsonDocument(json).toJson(QJsonDocument::Indented));
}

void printFailureJson(Invocation &invocation, const QString &error, int status)
{
    QString file;
    try {
        file = writtenName(invocation);
    } catch (const CliError &) {
        file = invocation.output.value_or(invocation.arguments.value(0)); // a name that cannot be made absolute
    }
    QJsonObject json{{QStringLiteral("file"), file}, {QStringLiteral("changed"), false},
                     {QStringLiteral("error"), error}, {QStringLiteral("status"), status}};
    if (!invocation.findings.isEmpty())
        json.insert(QStringLiteral("findings"), invocation.findings);
    if (!invocation.conflicts.isEmpty())
        json.insert(QStringLiteral("conflicts"), invocation.conflicts);
    print(invocation.streams, QJsonDocument(json).toJson(QJsonDocument::Indented));
}

int commitRows(Invocation &invocation, WriteSession &session, const SavedSections &sections, const SavedSections *asRead)
{
    const Source &source = session.source();
    const bool inPlace = session.writesInPlace();
    bool sameAsRead = asRead != nullptr;
    for (const Section s : kListedOrder) {
        const SectionRows *rows = sections.rows(s);
        const SectionRows *read = asRead ? asRead->rows(s) : nullptr;
        sameAsRead = sameAsRead && (!rows || (read && *rows == *read));
    }
    const bool nothingToDo = sameAsRead && inPlace && !source.isNew;
    bool changed = false;
    bool created = false;
    bool notDurable = false;
    if (!nothingToDo) {
        const int code = session.commit(sections);
        if (code != Done)
            return code;
        created = source.isNew && invocation.output.value_or(source.path) != u'-';
        if (created)
            message(invocation.streams, QStringLiteral("%1 a new configuration %2")
                                                .arg(invocation.dryRun ? QStringLiteral("would create") : QStringLiteral("created"),
                                                     writtenName(invocation)));
        if (invocation.dryRun && !invocation.json())
            return code;
        if (invocation.dryRun)
            changed = session.wouldChange(sections);
        else
            changed = invocation.output.value_or(invocation.arguments.at(0)) == u'-' || session.lastSave().changed;
        notDurable = !invocation.dryRun && session.lastSave().mayNotSurvivePowerLoss;
    }
    if (invocation.json()) {
        QJsonObject json;
        const ConfigurationFile after = changed ? ConfigurationFile::fromBytes(buildConfiguration(sections, source.file))
                                                : ConfigurationFile();
        for (const Section s : kListedOrder) {
            const SectionRows a = source.file.listedFields(s);
            const SectionRows b = changed ? after.listedFields(s) : a;
            json.insert(QLatin1String(sectionFormat(s).name), jsonDifferences(s, a, b, alignRows(a, b)));
        }
        printWriteJson(invocation, changed, created, json);
    }
    // The file is written and stands; that it may not survive a power loss is a failure all the same.
    if (notDurable)
        fail(Failed, QStringLiteral("%1: %2").arg(writtenName(invocation), session.lastSave().errorString));
    return Done;
}

int commitRows(Invocation &invocation, WriteSession &session, Section section, const SectionRows &rows,
               const SectionRows *asRead)
{
    if (!asRead)
        return commitRows(invocation, session, SavedSections(section, rows));
    const SavedSections read(section, *asRead);
    return commitRows(invocation, session, SavedSections(section, rows), &read);
}

void writeOutputFile(const QString &target, const TextWriter &write, int failCode)
{
    SaveSession session(target);
    if (session.lock(waitUpTo(lockWaitMs())))
        session.commitText(write);
    const SaveResult &written = session.result();
    if (!written)
        fail(failCode, QStringLiteral("Couldn't create the file! (%1: %2)").arg(shownPath(target), written.errorString));
    if (written.mayNotSurvivePowerLoss)
        fail(failCode, QStringLiteral("%1: %2").arg(shownPath(target), written.errorString));
}

} // namespace orvanta::cli
