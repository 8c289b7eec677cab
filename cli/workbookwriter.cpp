#include "workbook.h"
#include "workbook_system.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvanta::workbook {
namespace {

// Excel's widest column, in characters.
constexpr double kMaxColumnWidth = 255;

// A workbook keeps a control character as _xHHHH_, which libxlsxwriter writes; a value that holds
// such a sequence itself has its underscore kept as _x005F_, so that a reader gives it back as it
// was.
QByteArray cellText(const QString &value)
{
    static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    if (!value.contains(QLatin1String("_x")))
        return value.toUtf8();
    QString escaped = value;
    escaped.replace(escapeLike, QStringLiteral("_x005F_\\1"));
    return escaped.toUtf8();
}

// The longest line of a value, which is what a column must show.
qsizetype widthOf(const QString &value)
{
    qsizetype widest = 0;
    for (const QStringView line : QStringView(value).split(u'\n'))
        widest = std::max(widest, line.size());
    return widest;
}

// libxlsxwriter's words for a failure.
QString reasonOf(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

struct WorkbookCloser
{
    void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};

} // namespace

Written workbookOf(const Sheet &sheet)
{
    Written written;
    const auto failed = [&](const QString &why, qsizetype row = -1, qsizetype column = -1) {
        written.bytes.clear();
        written.error = why;
        written.errorRow = row;
        written.errorColumn = column;
        return written;
    };
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        for (qsizetype c = 0; c < sheet.rows.at(r).size(); ++c) {
            const qsizetype length = sheet.rows.at(r).at(c).size();
            if (length > kMaxCellLength)
                return failed(QStringLiteral("%1 characters, more than the %2 a workbook's cell holds").arg(length).arg(kMaxCellLength),
                              r + 1, c);
        }
    }

    // libxlsxwriter writes a file by its name, and its parts through temporary files of its own.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/orvanta-workbook-XXXXXX"));
    if (!folder.isValid())
        return failed(QStringLiteral("cannot make a temporary folder in %1: %2")
                              .arg(QDir::toNativeSeparators(QDir::tempPath()), folder.errorString()));
    QByteArray folderName = fopenPath(folder.path());
    if (folderName.isEmpty())
        return failed(QStringLiteral("the temporary folder %1 has no name the C library can open")
                              .arg(QDir::toNativeSeparators(folder.path())));
    const QByteArray fileName = folderName + QByteArray(QDir::separator() == u'\\' ? "\\" : "/") + "sheet.xlsx";

    lxw_workbook_options options{};
    options.tmpdir = folderName.data();
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(fileName.constData(), &options));
    if (!workbook)
        return failed(QStringLiteral("cannot start a workbook in %1").arg(QDir::toNativeSeparators(folder.path())));
    lxw_doc_properties properties{};
    properties.created = time_t(sheet.created.toSecsSinceEpoch());
    workbook_set_properties(workbook.get(), &properties);

    const QByteArray sheetName = sheet.name.toUtf8();
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook.get(), sheetName.isEmpty() ? nullptr : sheetName.constData());
    // Every cell, those typed later too, is text: "@" keeps a spreadsheet from reading a number,
    // a date or a formula into it.
    lxw_format *text = workbook_add_format(workbook.get());
    format_set_num_format(text, "@");
    lxw_format *header = workbook_add_format(workbook.get());
    format_set_num_format(header, "@");
    format_set_bold(header);
    if (!worksheet || !text || !header)
        return failed(QStringLiteral("out of memory while making the workbook"));

    lxw_error error = LXW_NO_ERROR;
    const auto check = [&](lxw_error result) {
        if (error == LXW_NO_ERROR)
            error = result;
    };
    for (qsizetype c = 0; c < sheet.header.size(); ++c) {
        qsizetype width = widthOf(sheet.header.at(c));
        for (const QStringList &row : sheet.rows)
            width = std::max(width, widthOf(row.value(c)));
        check(worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), std::min(kMaxColumnWidth, double(width) + 2), text));
        check(worksheet_write_string(worksheet, 0, lxw_col_t(c), cellText(sheet.header.at(c)).constData(), header));
    }
    worksheet_freeze_panes(worksheet, 1, 0);
    for (qsizetype r = 0; r < sheet.rows.size() && error == LXW_NO_ERROR; ++r) {
        const QStringList &row = sheet.rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const lxw_error result = worksheet_write_string(worksheet, lxw_row_t(r + 1), lxw_col_t(c),
                                                            cellText(row.at(c)).constData(), text);
            if (result != LXW_NO_ERROR)
                return failed(reasonOf(result), r + 1, c);
        }
    }

    // The drop-downs stand in every row below the header, so that a row added by hand has one.
    for (qsizetype c = 0; c < sheet.choices.size(); ++c) {
        if (sheet.choices.at(c).isEmpty())
            continue;
        std::vector<QByteArray> values;
        for (const QString &choice : sheet.choices.at(c))
            values.push_back(choice.toUtf8());
        std::vector<char *> list;
        for (QByteArray &value : values)
            list.push_back(value.data());
        list.push_back(nullptr);
        lxw_data_validation validation{};
        validation.validate = LXW_VALIDATION_TYPE_LIST;
        validation.value_list = list.data();
        // Another value than those offered may be typed: a code outside the catalogue is one.
        validation.show_error = LXW_VALIDATION_OFF;
        check(worksheet_data_validation_range(worksheet, 1, lxw_col_t(c), LXW_ROW_MAX - 1, lxw_col_t(c), &validation));
    }
    if (error != LXW_NO_ERROR)
        return failed(reasonOf(error));

    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        return failed(QStringLiteral("cannot write the workbook in %1: %2").arg(QDir::toNativeSeparators(folder.path()), reasonOf(closed)));
    QFile file(folder.filePath(QStringLiteral("sheet.xlsx")));
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read back the workbook %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    written.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(QStringLiteral("cannot read back the workbook %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    return written;
}

} // namespace orvanta::workbook
