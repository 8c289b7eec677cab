#pragma once

#include "codepage.h"
#include "messagebox.h"
#include "windowfeedback.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace orvanta::test {

// Answers modal windows as they open: each queued action runs on the next modal window that
// appears, in order. Actions may open further modal windows; the queue goes on inside them.
class ModalDriver : public QObject
{
public:
    using Action = std::function<void(QWidget *)>;

    // Watches modal windows, or with `popups` pop-up menus.
    explicit ModalDriver(bool popups = false) : m_popups(popups)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    }

    void onNext(Action action)
    {
        m_actions.append(std::move(action));
        m_timer.start();
    }

    // Every queued action has run.
    bool done() const { return m_actions.isEmpty(); }

private:
    void poll()
    {
        QWidget *modal = m_popups ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (m_actions.isEmpty()) {
            m_timer.stop();
            return;
        }
        if (!modal || !modal->isVisible() || modal->property(kSeen).toBool())
            return;
        modal->setProperty(kSeen, true);
        const Action action = m_actions.takeFirst();
        const QPointer<QWidget> answered(modal);
        action(modal);
        if (!answered)
            return;
        // An action that failed before closing its window must not leave the test hanging.
        if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog->isVisible())
            dialog->reject();
        else if (m_popups && modal->isVisible())
            modal->close();
    }

    static constexpr const char *kSeen = "orvantaTestAnswered";
    bool m_popups;
    QTimer m_timer;
    QList<Action> m_actions;
};

// A message box's text as a person reads it: without the zero-width spaces that let a path wrap
// after its separators.
inline QString readText(const QString &shown)
{
    return QString(shown).remove(QChar(0x200B));
}

// Records every message box of a window (and of the windows it owns) and answers it instead of
// showing it; counts its beeps.
class MessageRecorder : public WindowFeedback
{
public:
    explicit MessageRecorder(QWidget *window = nullptr) { watch(window); }
    ~MessageRecorder() override { watch(nullptr); }
    // From now on the boxes of `window` come here; nullptr lets go of the last one.
    void watch(QWidget *window)
    {
        if (m_window)
            WindowFeedback::attach(m_window, nullptr);
        m_window = window;
        if (window)
            WindowFeedback::attach(window, this);
    }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    MessageAnswer present(const MessageRequest &request) override
    {
        requests.append(request);
        return answers.isEmpty() ? request.defaultAnswer : answers.takeFirst();
    }
    void beep() override { ++beeps; }

    QList<MessageRequest> requests;
    QList<MessageAnswer> answers; // given in turn; then each box's default
    int beeps = 0;

private:
    QPointer<QWidget> m_window;
};

// A temporary folder that is the current directory while the object lives.
class CurrentTemporaryDir
{
public:
    CurrentTemporaryDir() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~CurrentTemporaryDir() { QDir::setCurrent(m_previous); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Types text of any script, character by character, as the keyboard would.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

inline void clickRow(QAbstractItemView *view, int row, int column = 0,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect rect = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The object names of the widgets that get the focus on pressing Tab `presses` times, then
// Shift+Tab once more.
inline QStringList focusAlongTab(QWidget *window, int presses)
{
    QStringList names;
    for (int i = 0; i <= presses; ++i) {
        QWidget *focused = window->focusWidget();
        if (!focused)
            return names << QStringLiteral("<no focus>");
        QTest::keyClick(focused, Qt::Key_Tab, i == presses ? Qt::ShiftModifier : Qt::NoModifier);
        names.append(window->focusWidget() ? window->focusWidget()->objectName() : QStringLiteral("<no focus>"));
    }
    return names;
}

inline QList<QWidget *> visibleTopLevels()
{
    QList<QWidget *> visible;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            visible.append(widget);
    }
    return visible;
}

} // namespace orvanta::test

namespace orvanta::test {

// A configuration document in the layout the save writes, from the values of each section's
// fields in order (UTF-8); the Journal gets its marker "1" in front.
inline QByteArray configDocument(const QStringList &journal, const QStringList &mainForm,
                                 const QStringList &additional)
{
    const auto section = [](const char *element, QStringList values) {
        QByteArray out = QByteArray("<") + element;
        if (values.isEmpty())
            return out + "/>\r\n";
        out += ">\r\n";
        for (int i = 0; i < values.size(); ++i) {
            QString value = values.at(i);
            value.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
                    .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
                    .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
            const QByteArray name = "P" + QByteArray::number(i + 1);
            out += "<" + name + ">" + toCp1251(value) + "</" + name + ">\r\n";
        }
        return out + "</" + element + ">\r\n";
    };
    return QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov")
            + section("POS1", QStringList{QStringLiteral("1")} + journal) + section("POS2", mainForm)
            + section("POS3", additional) + "</ZIRErire>\r\n";
}

// Cells "code|name[|dictionary]" joined as the values of a section in the file.
inline QStringList values(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows)
        out += row.split(QLatin1Char('|'));
    return out;
}

// The fields of tests/data/example.xml, section by section.
inline QStringList exampleJournal()
{
    return {QStringLiteral("Text1"), QStringLiteral("Фамилия"), QStringLiteral("Date2"),
            QStringLiteral("Дата & время")};
}
inline QStringList exampleMainForm()
{
    return {QStringLiteral("Number3"), QStringLiteral("Сумма"), QStringLiteral("Нет"),
            QStringLiteral("Text4"), QStringLiteral("***"), QStringLiteral("Да")};
}
inline QStringList exampleAdditional()
{
    return {QStringLiteral("Number1"), QStringLiteral("Код")};
}

} // namespace orvanta::test
