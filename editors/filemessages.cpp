/*
 * Puts into Russian why a configuration file could not be opened, read or written, and what saving
 * a section would lose of it. Most functions turn a status or kind into a phrase and set it into a
 * sentence with a path or a place. An empty string means there is nothing to tell, and
 * SectionDocument::load() relies on that when it decides whether a path may be opened. The loss
 * message is built in two passes: findings are first grouped by kind, then each group becomes one
 * line.
 */
#include "filemessages.h"

#include "filesystem.h"

#include "codepage.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <algorithm>

namespace orvanta {
namespace {

// The places named of one kind of loss; the others are counted.
constexpr qsizetype kPlacesNamed = 5;

} // namespace

// The phrases start in lower case and have no full stop, because malformedMessage() sets them
// after a colon and adds the stop itself. There is no default case, so a compiler can warn when a
// new status has no text; WellFormed leaves the switch and gives an empty string.
QString parseStatusText(XmlParseStatus status)
{
    switch (status) {
    case XmlParseStatus::WellFormed:
        break;
    case XmlParseStatus::NoRoot:
        return QStringLiteral("нет корневого элемента");
    case XmlParseStatus::UnrecognizedTag:
        return QStringLiteral("знак \"<\" не начинает ни тега, ни другой разметки");
    case XmlParseStatus::BadProcessingInstruction:
        return QStringLiteral("не закончено объявление XML или инструкция обработки");
    case XmlParseStatus::BadComment:
        return QStringLiteral("неправильный или не закрытый комментарий");
    case XmlParseStatus::BadCdata:
        return QStringLiteral("неправильный или не закрытый раздел CDATA");
    case XmlParseStatus::BadDoctype:
        return QStringLiteral("неправильное объявление типа документа");
    case XmlParseStatus::BadText:
        return QStringLiteral("неправильный текст внутри элемента");
    case XmlParseStatus::BadStartTag:
        return QStringLiteral("неправильный открывающий тег");
    case XmlParseStatus::BadAttribute:
        return QStringLiteral("неправильный атрибут");
    case XmlParseStatus::BadEndTag:
        return QStringLiteral("неправильный закрывающий тег");
    case XmlParseStatus::EndTagMismatch:
        return QStringLiteral("закрывающий тег не соответствует открывающему");
    case XmlParseStatus::UnclosedElement:
        return QStringLiteral("элемент не закрыт до конца файла");
    case XmlParseStatus::OutOfMemory:
        return QStringLiteral("не хватило памяти, чтобы прочитать файл");
    case XmlParseStatus::ZeroByte:
        return QStringLiteral("нулевой байт обрывает текст");
    case XmlParseStatus::NotUtf8:
        return QStringLiteral("байт не в кодировке UTF-8, в которой записан текст");
    }
    return QString();
}

// The full stop is left to the caller: cutShortText() goes on with a colon, while
// malformedMessage() ends the sentence here.
QString zeroByteText(TextPlace place)
{
    return QStringLiteral("Текст обрывает нулевой байт в строке %1, столбец %2").arg(place.line).arg(place.column);
}

QString cutShortText(const ConfigurationFile &file)
{
    return cutShortText(file.placeOf(file.zeroByteAt()));
}

QString cutShortText(TextPlace zeroByte)
{
    return zeroByteText(zeroByte) + QStringLiteral(": файл прочитан до него.");
}

// An empty answer does not mean that a file is there. load() calls this after a failed read and
// opens the section without rows when nothing is said against the path, so a kind that must not be
// opened needs a text here.
QString notAFileMessage(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(path));
    switch (pathKindOf(path)) {
    case PathKind::Folder:
        return QStringLiteral("%1 — это папка, а не файл.").arg(shown);
    case PathKind::Fifo:
        return QStringLiteral("%1 — это именованный канал, а не файл.").arg(shown);
    case PathKind::Device:
        return QStringLiteral("%1 — это устройство, а не файл.").arg(shown);
    case PathKind::Socket:
        return QStringLiteral("%1 — это сокет, а не файл.").arg(shown);
    case PathKind::Other:
        return QStringLiteral("%1 — это не обычный файл.").arg(shown);
    // A missing file is fine as long as its folder exists. absolutePath() resolves a relative path
    // against the current folder, so the message names the folder in full.
    case PathKind::Missing: {
        // A new file is made in a folder that is there; "Запомнить" could write nowhere else.
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo(folder).isDir())
            return QStringLiteral("Папка %1 не найдена.").arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    // A regular file that could not be read, or a path of unknown kind, is not an objection, so
    // both give an empty text.
    case PathKind::File:
    case PathKind::Unknown:
        break;
    }
    return QString();
}

QString malformedMessage(const QString &path, TextPlace place, XmlParseStatus status)
{
    // A zero byte has its own sentence, which already holds the line and column; the general form
    // below would tell the place twice.
    if (status == XmlParseStatus::ZeroByte)
        return QStringLiteral("Ошибка в файле %1\n%2.").arg(QDir::toNativeSeparators(path), zeroByteText(place));
    return QStringLiteral("Ошибка в файле %1\nСтрока %2, столбец %3: %4.")
            .arg(QDir::toNativeSeparators(path)).arg(place.line).arg(place.column)
            .arg(parseStatusText(status));
}

QString outOfMemoryMessage(const QString &path)
{
    return QStringLiteral("Ошибка в файле %1\n%2.").arg(QDir::toNativeSeparators(path),
                                                        parseStatusText(XmlParseStatus::OutOfMemory));
}

// Gives the sentence for the kind, then a space and the system's text. With DiskFull and an empty
// system text only "На диске не хватает места." comes back. A kind that is not in the table, such
// as None, leaves the system's text alone, or nothing when that is empty too.
QString failureReason(FailureKind kind, const QString &systemText)
{
    // Each kind stands here once, so the loop below need not stop at a match. The texts are UTF-8
    // and are full sentences, since the system's words may follow them.
    static const struct { FailureKind kind; const char *text; } reasons[] = {
        {FailureKind::ReadOnly, "Файл или его диск только для чтения."},
        {FailureKind::NotRegularFile, "На месте файла стоит папка или устройство, а не файл."},
        {FailureKind::NoSuchFile, "Файл или его папка не найдены."},
        {FailureKind::HeldOpen, "Файл открыт другой программой, и она не даёт его заменить."},
        {FailureKind::BeingSaved, "Файл сейчас записывает другая программа."},
        {FailureKind::LockInTheWay,
         "На месте файла блокировки (имя файла с окончанием \".lock\") стоит ссылка, папка или другой не файл: "
         "уберите его."},
        {FailureKind::DiskFull, "На диске не хватает места."},
        {FailureKind::NoRights, "Нет прав на этот файл или его папку."},
        {FailureKind::OutOfMemory, "Не хватило памяти."},
        {FailureKind::Other, "Система сообщила об ошибке."},
    };
    QString reason;
    for (const auto &r : reasons) {
        if (r.kind == kind)
            reason = QString::fromUtf8(r.text);
    }
    if (systemText.isEmpty())
        return reason;
    return reason.isEmpty() ? systemText : reason + u' ' + systemText;
}

// errorString is used only when the kind is Other and the system gave no text, where the sentence
// for Other would otherwise stand without any detail. In the other cases the kind's sentence and
// the system's text, if any, are what is shown.
QString saveFailureReason(const SaveResult &result)
{
    const bool ours = result.systemError.isEmpty() && result.failure == FailureKind::Other;
    return failureReason(result.failure, ours ? result.errorString : result.systemError);
}

namespace {

using LossKind = CheckFinding::Kind;

// What each kind of loss is, as a user reads it: the words are ours.
QString lossKindText(LossKind kind)
{
    switch (kind) {
    case LossKind::TextBehindZero: return QStringLiteral("текст за нулевым байтом");
    case LossKind::ReplacedCharacter: return QStringLiteral("символы вне кодовой страницы 1251 станут знаками \"?\"");
    case LossKind::Element: return QStringLiteral("элементы, которые не записываются");
    case LossKind::Text: return QStringLiteral("текст вне значений");
    case LossKind::Markup: return QStringLiteral("разметка до или после корневого элемента");
    case LossKind::Comment: return QStringLiteral("комментарии");
    case LossKind::ProcessingInstruction: return QStringLiteral("инструкции обработки");
    case LossKind::DocumentType: return QStringLiteral("объявление типа документа");
    case LossKind::FarValue: return QStringLiteral("значения с номерами за концом раздела");
    case LossKind::ElementInValue: return QStringLiteral("элементы внутри значений");
    case LossKind::MarkupInValue:
        return QStringLiteral("комментарии, инструкции и разделы CDATA внутри значений станут текстом");
    case LossKind::EmptyMarker: return QStringLiteral("пустой признак раздела станет \"1\"");
    case LossKind::FieldBehindEnd: return QStringLiteral("поля за концом раздела");
    case LossKind::FieldWithoutCode: return QStringLiteral("поля без кода данных");
    // Not losses: a save writes the text as read, or refuses.
    case LossKind::NumericReference:
    case LossKind::ControlCharacter:
    case LossKind::Layout: break;
    }
    return QString();
}

// Cut as check cuts it, so that the box stays one a person can read.
QString elementName(const QString &name, const QString &open, const QString &close)
{
    return open + shownName(name) + close;
}

// What names one finding among others of its kind, before its place; empty where its place alone does.
QString lossName(const CheckFinding &finding)
{
    switch (finding.kind) {
    case LossKind::FieldBehindEnd:
    case LossKind::FieldWithoutCode:
        return finding.dataCode.isEmpty() ? QStringLiteral("поле %1").arg(finding.field) : fromCp1251(finding.dataCode);
    case LossKind::Element:
    case LossKind::FarValue:
    case LossKind::ElementInValue:
        return finding.element.isEmpty() ? QString() : elementName(finding.element, QStringLiteral("<"), QStringLiteral(">"));
    case LossKind::ProcessingInstruction:
        return finding.element.isEmpty() ? QString()
                                         : elementName(finding.element, QStringLiteral("<?"), QStringLiteral("?>"));
    default:
        return QString();
    }
}

// The findings of one kind. `names` and `lines` run in parallel, entry i of both coming from the
// same finding, so lossMessage() must append to both each time. Neither is ever empty, because a
// group is made only for a finding that is then added to it.
struct LossGroup
{
    LossKind kind;
    QStringList names; // one per finding, empty where the place alone names it
    QList<qsizetype> lines;
};

QString groupLine(const LossGroup &group)
{
    QString line = lossKindText(group.kind);
    // This counts findings, not lines, so it can be higher than the number of places that follow.
    if (group.lines.size() > 1)
        line += QStringLiteral(" (%1)").arg(group.lines.size());
    line += QStringLiteral(": ");
    bool anyName = false;
    for (const QString &name : group.names)
        anyName = anyName || !name.isEmpty();
    QStringList places;
    if (anyName) {
        for (qsizetype i = 0; i < group.lines.size(); ++i) {
            const QString place = QStringLiteral("строка %1").arg(group.lines.at(i));
            places << (group.names.at(i).isEmpty() ? place : QStringLiteral("%1 (%2)").arg(group.names.at(i), place));
        }
    } else {
        // Several on one line name it once.
        for (const qsizetype lineNumber : group.lines) {
            const QString number = QString::number(lineNumber);
            // Comparing with the last place is enough to drop repeats, because the lines come in
            // the order of the text.
            if (places.isEmpty() || places.constLast() != number)
                places << number;
        }
        line += places.size() == 1 ? QStringLiteral("строка ") : QStringLiteral("строки ");
    }
    // With 7 places the first 5 are written out and "и ещё 2" follows. In the form without names
    // this remainder counts different lines, not findings.
    line += places.mid(0, kPlacesNamed).join(QStringLiteral(", "));
    if (places.size() > kPlacesNamed)
        line += QStringLiteral(" и ещё %1").arg(places.size() - kPlacesNamed);
    return line;
}

} // namespace

// `losses` must come from the same text as `file`, since their offsets are turned into lines of
// file.text(). Groups keep the order in which their kinds first appear.
QString lossMessage(const QVector<CheckFinding> &losses, const ConfigurationFile &file)
{
    // The findings come in the order of the text, so one count of lines serves them all.
    TextPlaceCounter places(file.text());
    QList<LossGroup> groups;
    TextPlace zeroByte;
    for (const CheckFinding &finding : losses) {
        // Layout findings are skipped before a group is made, so a list of nothing else gives an
        // empty message.
        if (finding.kind == LossKind::Layout)
            continue;
        const TextPlace place = places.placeOf(finding.offset);
        const qsizetype line = place.line;
        // The place is asked of the file for the zero byte itself instead of being taken from the
        // finding's offset. It is kept outside the group because a group holds lines but no
        // columns.
        if (finding.kind == LossKind::TextBehindZero)
            zeroByte = file.placeOf(file.zeroByteAt());
        // A plain search will do: there are no more groups than kinds of loss.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&finding](const LossGroup &g) { return g.kind == finding.kind; });
        if (group == groups.end()) {
            groups.append({finding.kind, {}, {}});
            // append() may move the list's storage, so the old iterator is replaced by one to the
            // new last group.
            group = groups.end() - 1;
        }
        group->names << lossName(finding);
        group->lines << line;
    }
    // Without this check the heading would stand alone and announce a loss with none listed.
    if (groups.isEmpty())
        return QString();
    QStringList lines{QStringLiteral("При сохранении раздела из файла будет потеряно:")};
    for (const LossGroup &group : groups) {
        // There is one zero byte, and its column tells where it stands in a long line.
        lines << QStringLiteral("– ")
                        + (group.kind == LossKind::TextBehindZero
                                   ? QStringLiteral("%1: строка %2, столбец %3")
                                             .arg(lossKindText(group.kind)).arg(zeroByte.line).arg(zeroByte.column)
                                   : groupLine(group));
    }
    return lines.join(u'\n');
}

} // namespace orvanta
