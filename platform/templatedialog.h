#pragma once

#include "dialogtemplates.h"
#include "dialogunits.h"

#include <QDialog>
#include <QHash>

#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QValidator;

namespace orvanta {

class VisibleWidthValidator;

// A dialog built from a template of resources/dialogtemplates.h, which behaves as a Windows
// dialog does. Every window of the editor is one.
//
// Calling sequence: derive from it, find the controls by number with control() in initDialog(),
// and override okCommand() and cancelCommand() where the window does more than close.
//
// - Tab follows the template's order and starts on its first tab stop.
// - Enter clicks the push button that has the focus, and otherwise performs the OK command.
// - Escape and the close box (Alt+F4 too) perform the Cancel command.
// - A label or group box names the tab stop after it (as its buddy), for the keyboard and for
//   screen readers.
// - "&" in a text marks a mnemonic letter, used with Alt, or alone while a push button has the
//   focus.
class TemplateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TemplateDialog(TemplateId templateId, QWidget *parent = nullptr);
    explicit TemplateDialog(const DialogTemplate &dialog, QWidget *parent = nullptr);

    const DialogUnits &units() const { return m_units; }

    // The control of that number; nullptr when the template has none.
    QWidget *control(int id) const { return m_controls.value(id); }
    template<class T>
    T *control(int id) const
    {
        return qobject_cast<T *>(control(id));
    }
    QPushButton *button(int id) const;
    // What may be typed into an edit box or combo box, on top of what its style allows.
    void setTextValidator(int id, const QValidator *validator);

    void setVisible(bool visible) override;

protected:
    // Runs once, just before the dialog is first shown; return true to put the focus on the
    // first tab stop, false when initDialog() has placed it itself.
    virtual bool initDialog() { return true; }
    // Runs once, after the dialog is first on screen, so that a message box it opens appears
    // above the dialog.
    virtual void dialogShown() {}
    // Called for Enter when no push button has the focus, and for the button with the OK number.
    virtual void okCommand() { accept(); }
    // Called for Escape, the close box, and the button with the Cancel number.
    virtual void cancelCommand() { reject(); }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createControl(const ControlTemplate &control);
    void nameControls(const DialogTemplate &dialog, const QList<QWidget *> &widgets);
    void addMnemonic(const QString &text, QWidget *target, bool clicks);
    bool handleDialogKey(QKeyEvent *event, QWidget *receiver);
    void limitUnlessScrolling(const ControlTemplate &control, QLineEdit *edit, QObject *owner);
    void fitLabels();

    DialogUnits m_units;
    QHash<int, QWidget *> m_controls;
    QList<QLabel *> m_labels; // the static texts
    QHash<int, VisibleWidthValidator *> m_widthLimits; // combo boxes whose text cannot scroll
    QHash<QChar, std::pair<QWidget *, bool>> m_mnemonics; // letter -> control; true: click it, false: focus it
    QWidget *m_firstTabStop = nullptr;
    bool m_initialised = false;
};

} // namespace orvanta
