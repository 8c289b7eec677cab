#include "filemessages.h"

#include "codepage.h"

#include <QDir>
#include <QStringList>

namespace orvanta {
namespace {

constexpr int kCodesNamed = 5;

} // namespace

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

QString zeroByteText(TextPlace place)
{
    return QStringLiteral("Текст обрывает нулевой байт в строке %1, столбец %2").arg(place.line).arg(place.column);
}

QString cutShortText(const ConfigurationFile &file)
{
    return zeroByteText(file.placeOf(file.zeroByteAt())) + QStringLiteral(": файл прочитан до него.");
}

QString malformedMessage(const QString &path, TextPlace place, XmlParseStatus status)
{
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

QString codeList(const QStringList &codes)
{
    QString list = codes.mid(0, kCodesNamed).join(QStringLiteral(", "));
    if (codes.size() > kCodesNamed)
        list += QStringLiteral(" и ещё %1").arg(codes.size() - kCodesNamed);
    return list;
}

QString lossMessage(const ConfigurationFile &file, const SectionContent &section)
{
    QStringList lines;
    if (section.behindEnd > 0) {
        QStringList codes;
        for (qsizetype i = section.fields.size() - section.behindEnd; i < section.fields.size(); ++i) {
            const DictFieldRow &field = section.fields.at(i);
            if (field.dataCode.isEmpty() && field.name.isEmpty() && field.dictionary.isEmpty())
                continue; // a gap between value numbers, nothing to lose
            const QByteArray &code = field.dataCode;
            codes << (code.isEmpty() ? QStringLiteral("(без кода)") : fromCp1251(code));
        }
        lines << QStringLiteral("Файл содержит поля за концом раздела: %1. Они будут потеряны при сохранении.")
                         .arg(codeList(codes));
    }
    if (const qsizetype replaced = file.replacedCharacters().size())
        lines << QStringLiteral("Символов вне кодовой страницы 1251: %1. При сохранении они станут знаками \"?\".").arg(replaced);
    if (file.textBehindZeroAt() >= 0)
        lines << zeroByteText(file.placeOf(file.zeroByteAt())) + QStringLiteral(": текст за ним будет потерян при сохранении.");
    return lines.join(u'\n');
}

} // namespace orvanta
