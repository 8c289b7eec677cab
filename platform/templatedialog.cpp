#include "templatedialog.h"

#include "appresources.h"
#include "dialogtemplates.h"
#include "groupframe.h"
#include "inputrefusal.h"
#include "reportview.h"
#include "widthvalidator.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

namespace orvanta {
namespace {

// The size of an icon in an icon control: the system's large icon.
constexpr int kIconPixels = 32;

#ifdef Q_OS_WIN
constexpr bool kSystemClosesOnAltF4 = true;
#else
constexpr bool kSystemClosesOnAltF4 = false;
#endif

QFont templateFont(const DialogTemplate &dialog)
{
    return DialogUnits::dialogFont(QString::fromUtf8(dialog.fontFamily), dialog.fontPointSize);
}

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The letter after a single "&", lower case; null when the text has none ("&&" is an ampersand).
QChar mnemonicLetter(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        ++i;
    }
    return QChar();
}

// The text as shown: mnemonic marks dropped, "&&" made one "&".
QString withoutMnemonics(const QString &text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

} // namespace

TemplateDialog::TemplateDialog(TemplateId templateId, QWidget *parent)
    : TemplateDialog(dialogTemplate(templateId), parent)
{
}

TemplateDialog::TemplateDialog(const DialogTemplate &dialog, QWidget *parent)
    : QDialog(parent),
      m_units(templateFont(dialog))
{
    setFont(templateFont(dialog));

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialog.style & DialogStyle::Caption)
        flags |= Qt::WindowTitleHint;
    if (dialog.style & DialogStyle::SysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.style & DialogStyle::MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (dialog.style & DialogStyle::MaximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    // A template's size is fixed: no sizing border, so that Windows greys "Размер" (and
    // "Развернуть") in the system menu, as it does for any dialog without one.
    flags |= Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(flags);
    setWindowTitle(utf8(dialog.caption));
    setFixedSize(m_units.toPixelsX(dialog.width), m_units.toPixelsY(dialog.height));

    QWidget *previousTabStop = nullptr;
    QList<QWidget *> groupBoxes;
    QList<QWidget *> widgets;
    for (const ControlTemplate &control : dialog) {
        QWidget *widget = createControl(control);
        widgets.append(widget);
        if (control.id != kStaticId)
            m_controls.insert(control.id, widget);
        if (control.kind == ControlKind::GroupBox)
            groupBoxes.append(widget);
        if (control.style & ControlStyle::TabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, widget);
            else
                m_firstTabStop = widget;
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    // A group box only frames its neighbours: it must not hide them or take their clicks.
    for (QWidget *box : groupBoxes)
        box->lower();
    nameControls(dialog, widgets);

    if (QPushButton *ok = button(kIdOk))
        connect(ok, &QPushButton::clicked, this, [this] { okCommand(); });
}

// As in a Windows dialog, a label or group box belongs to the next tab stop in template order:
// its mnemonic moves the focus there, and its text becomes that control's accessible name. So the
// list of a section editor is named by the group box around it; a group box without a title is
// named after the window.
void TemplateDialog::nameControls(const DialogTemplate &dialog, const QList<QWidget *> &widgets)
{
    const ControlTemplate *const begin = dialog.begin();
    const ControlTemplate *const end = dialog.end();
    const auto widgetAt = [&](const ControlTemplate *control) { return widgets.at(int(control - begin)); };
    for (const ControlTemplate *control = begin; control != end; ++control) {
        QWidget *widget = widgetAt(control);
        const QString text = utf8(control->text);
        if (control->kind == ControlKind::PushButton || control->kind == ControlKind::DefPushButton) {
            addMnemonic(text, widget, true);
            continue;
        }
        if (control->kind != ControlKind::Static && control->kind != ControlKind::GroupBox)
            continue;
        const ControlTemplate *next = control + 1;
        while (next != end && !(next->style & ControlStyle::TabStop))
            ++next;
        QWidget *buddy = next != end ? widgetAt(next) : nullptr;
        // A button has a text, and so a name, of its own; only edit boxes, combo boxes and lists
        // are named by their label.
        const bool named = next != end
                && (next->kind == ControlKind::Edit || next->kind == ControlKind::ComboBox
                    || next->kind == ControlKind::ListView);
        auto *label = qobject_cast<QLabel *>(widget);
        if (control->kind == ControlKind::GroupBox) {
            widget->setAccessibleName(text.isEmpty() ? windowTitle() : withoutMnemonics(text));
            if (buddy && !mnemonicLetter(text).isNull()) {
                addMnemonic(text, buddy, false);
                auto *shortcut = new QShortcut(QKeySequence::mnemonic(text), this);
                connect(shortcut, &QShortcut::activated, buddy,
                        [buddy] { buddy->setFocus(Qt::ShortcutFocusReason); });
            }
        } else if (label && buddy && named && !text.isEmpty()) {
            label->setBuddy(buddy);
            buddy->setAccessibleName(withoutMnemonics(text));
            if (auto *combo = qobject_cast<QComboBox *>(buddy); combo && combo->lineEdit())
                combo->lineEdit()->setAccessibleName(withoutMnemonics(text));
            addMnemonic(text, buddy, false);
        } else if (label) {
            // A label that names no control shows its text as a Windows static text does,
            // without mnemonic marks.
            label->setText(withoutMnemonics(text));
        }
    }
    for (const ControlTemplate *control = begin; control != end; ++control) {
        if (control->kind != ControlKind::ListView)
            continue;
        const QRect list = widgetAt(control)->geometry();
        QWidget *around = nullptr;
        for (const ControlTemplate *group = begin; group != end; ++group) {
            QWidget *frame = widgetAt(group);
            if (group->kind == ControlKind::GroupBox && frame->geometry().contains(list)
                && (!around || around->geometry().contains(frame->geometry())))
                around = frame;
        }
        widgetAt(control)->setAccessibleName(around ? around->accessibleName() : windowTitle());
    }
}

void TemplateDialog::addMnemonic(const QString &text, QWidget *target, bool clicks)
{
    const QChar letter = mnemonicLetter(text);
    if (letter.isNull() || m_mnemonics.contains(letter))
        return;
    m_mnemonics.insert(letter, {target, clicks});
}

QWidget *TemplateDialog::createControl(const ControlTemplate &control)
{
    const QRect rect = m_units.toPixels(control.x, control.y, control.width, control.height);
    const QString text = utf8(control.text);
    QWidget *widget = nullptr;
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto *button = new QPushButton(text, this);
        // Enter is handled by the dialog itself (handleDialogKey()), not by Qt's default button.
        button->setAutoDefault(false);
        button->setDefault(control.kind == ControlKind::DefPushButton);
        widget = button;
        break;
    }
    case ControlKind::GroupBox: {
        widget = new GroupFrame(text, this);
        break;
    }
    case ControlKind::Static: {
        auto *label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        m_labels.append(label);
        widget = label;
        break;
    }
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(text, this);
        edit->setFrame(control.style & ControlStyle::Border);
        limitUnlessScrolling(control, edit, edit);
        explainRefusals(edit);
        widget = edit;
        break;
    }
    case ControlKind::ComboBox: {
        auto *combo = new QComboBox(this);
        combo->setEditable(control.style & ControlStyle::DropDown);
        // A Windows combo box neither completes typed text nor keeps it as an entry.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->setDuplicatesEnabled(true);
        if (QLineEdit *edit = combo->lineEdit()) {
            edit->installEventFilter(this);
            limitUnlessScrolling(control, edit, combo);
            explainRefusals(edit);
        }
        // The template's height is that of the dropped-down list; the box itself is as high as
        // its font needs.
        const int boxHeight = combo->sizeHint().height();
        const int rowHeight = fontMetrics().height() + 2;
        combo->setMaxVisibleItems(qMax(1, (rect.height() - boxHeight) / rowHeight));
        combo->setGeometry(rect.x(), rect.y(), rect.width(), boxHeight);
        combo->installEventFilter(this);
        return combo;
    }
    case ControlKind::ListView:
        widget = new ReportView(this);
        break;
    case ControlKind::Icon: {
        auto *label = new QLabel(this);
        label->setPixmap(resourceIcon(control.image).pixmap(kIconPixels, kIconPixels));
        label->setGeometry(rect.x(), rect.y(), kIconPixels, kIconPixels);
        return label;
    }
    }
    widget->setGeometry(rect);
    widget->installEventFilter(this);
    return widget;
}

void TemplateDialog::limitUnlessScrolling(const ControlTemplate &control, QLineEdit *edit, QObject *owner)
{
    if (control.style & ControlStyle::AutoHScroll)
        return;
    auto *limit = new VisibleWidthValidator(edit, owner);
    edit->setValidator(limit);
    m_widthLimits.insert(control.id, limit);
}

QPushButton *TemplateDialog::button(int id) const
{
    return control<QPushButton>(id);
}

void TemplateDialog::setTextValidator(int id, const QValidator *validator)
{
    if (VisibleWidthValidator *limit = m_widthLimits.value(id)) {
        limit->setInner(validator);
        return;
    }
    if (auto *edit = control<QLineEdit>(id))
        edit->setValidator(validator);
    else if (auto *combo = control<QComboBox>(id))
        combo->setValidator(validator);
}

void TemplateDialog::setVisible(bool visible)
{
    const bool first = visible && !m_initialised;
    bool focusFirst = false;
    if (first) {
        m_initialised = true;
        focusFirst = initDialog();
        fitLabels();
    }
    QDialog::setVisible(visible);
    if (focusFirst && m_firstTabStop)
        m_firstTabStop->setFocus(Qt::TabFocusReason);
    if (first) {
        // The window is not yet on screen when setVisible() returns; a queued call runs after it
        // is.
        QMetaObject::invokeMethod(this, [this] {
            if (isVisible())
                dialogShown();
        }, Qt::QueuedConnection);
    }
}

// A template's widths fit its texts in the font it was designed with; in the font used here a
// text may be a pixel wider (Tahoma's "Наименование:"). Such a label grows to the right as far as
// its text needs, while boxes and buttons keep their places and sizes.
void TemplateDialog::fitLabels()
{
    for (QLabel *label : std::as_const(m_labels)) {
        label->ensurePolished();
        const int needed = label->sizeHint().width();
        if (needed > label->width())
            label->resize(needed, label->height());
    }
}

bool TemplateDialog::handleDialogKey(QKeyEvent *event, QWidget *receiver)
{
    // Windows closes a window on Alt+F4 itself; elsewhere the key arrives here when the window
    // manager leaves it to the window.
    if (!kSystemClosesOnAltF4 && event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        close();
        return true;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (isEnter(event)) {
        if (auto *focused = qobject_cast<QPushButton *>(receiver))
            focused->click();
        else
            okCommand();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        cancelCommand();
        return true;
    }
    // A push button takes no characters, so a letter alone is a mnemonic there.
    if (qobject_cast<QPushButton *>(receiver) && event->text().size() == 1) {
        const auto found = m_mnemonics.constFind(event->text().at(0).toLower());
        if (found != m_mnemonics.constEnd()) {
            auto [target, clicks] = found.value();
            if (auto *button = qobject_cast<QPushButton *>(target); clicks && button)
                button->click();
            else
                target->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return false;
}

bool TemplateDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Keys in a combo box's line edit are handled as keys of the combo box.
        if (auto *combo = qobject_cast<QComboBox *>(widget->parentWidget()); combo && combo->lineEdit() == widget)
            widget = combo;
        if (handleDialogKey(static_cast<QKeyEvent *>(event), widget))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TemplateDialog::keyPressEvent(QKeyEvent *event)
{
    if (!handleDialogKey(event, focusWidget()))
        QDialog::keyPressEvent(event);
}

void TemplateDialog::closeEvent(QCloseEvent *event)
{
    if (isVisible())
        cancelCommand();
    event->setAccepted(!isVisible());
}

} // namespace orvanta
