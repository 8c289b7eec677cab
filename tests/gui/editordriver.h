#pragma once

// Driving a section editor as the user does: open it on a file, add a field through its picker,
// read what its list and its document hold.

#include "guitest.h"

#include "codepage.h"
#include "fieldpicker.h"
#include "fieldrow.h"
#include "sectioneditor.h"
#include "sectionwindows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <memory>

namespace orvanta::test {

// As the main window does: the file is read first, and only a file that is well-formed XML (or
// none) shows the editor. True once the editor has listed its rows, its boxes answered, or once
// it has refused the file (loadError() says why); false when it did neither in time. With
// `messages`, the boxes of opening go there.
[[nodiscard]] inline bool openEditor(std::unique_ptr<SectionEditor> &editor, Section section, const QString &path,
                                     MessageRecorder *messages = nullptr)
{
    editor.reset(sectionWindow(section).createEditor(nullptr));
    if (messages)
        messages->watch(editor.get());
    editor->setFilePath(path);
    if (!editor->load())
        return true;
    editor->show();
    return QTest::qWaitFor([&] { return editor->isListed() || !editor->isVisible(); }, 120000);
}

// Adds a field through "Добавить" and the picker, typing its code and name; false when no
// picker came or it did not close.
[[nodiscard]] inline bool addThroughPicker(SectionEditor *editor, const QString &code, const QString &name)
{
    bool chosen = false;
    ModalDriver driver;
    driver.onNext([&](QWidget *modal) {
        auto *picker = qobject_cast<FieldPicker *>(modal);
        if (!picker)
            return;
        typeText(picker->findChild<QComboBox *>(QStringLiteral("dataCodeBox"))->lineEdit(), code);
        typeText(picker->findChild<QLineEdit *>(QStringLiteral("nameBox")), name);
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("chooseButton")), Qt::LeftButton);
        chosen = !picker->isVisible();
    });
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    return driver.done() && chosen;
}

// Each row as "code|name[|dictionary]".
inline QStringList listTexts(const QAbstractItemView *view)
{
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        texts.append(cells.join(QLatin1Char('|')));
    }
    return texts;
}

inline QStringList rowTexts(const SectionRows &rows, int columns)
{
    QStringList texts;
    for (const FieldRow &row : rows) {
        QStringList cells;
        for (int column = 0; column < columns; ++column)
            cells.append(fromCp1251(row.value(column)));
        texts.append(cells.join(QLatin1Char('|')));
    }
    return texts;
}

} // namespace orvanta::test
