#include "templatedialog.h"

#include "appresources.h"
#include "dialogtemplates.h"
#include "groupframe.h"
#include "reportview.h"
#include "widthvalidator.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace orvanta {
namespace {

// The size of an icon in an icon control: the system's large icon.
constexpr int kIconPixels = 32;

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

} // namespace

TemplateDialog::TemplateDialog(TemplateId templateId, QWidget *parent)
    : QDialog(parent),
      m_templateId(templateId),
      m_units(templateFont(dialogTemplate(templateId)))
{
    const DialogTemplate &dialog = dialogTemplate(templateId);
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
    setWindowFlags(flags);
    setWindowTitle(utf8(dialog.caption));
    setFixedSize(m_units.toPixelsX(dialog.width), m_units.toPixelsY(dialog.height));

    QWidget *previousTabStop = nullptr;
    QList<QWidget *> groupBoxes;
    for (const ControlTemplate &control : dialog) {
        QWidget *widget = createControl(control);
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

    if (QPushButton *ok = button(kIdOk))
        connect(ok, &QPushButton::clicked, this, [this] { okCommand(); });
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
        // Enter is the dialog's business, not Qt's default-button logic.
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
        widget = label;
        break;
    }
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(text, this);
        edit->setFrame(control.style & ControlStyle::Border);
        limitUnlessScrolling(control, edit, edit);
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
        }
        // The template's height is that of the dropped list; the box itself is as high as the font
        // asks for.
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
    bool focusFirst = false;
    if (visible && !m_initialised) {
        m_initialised = true;
        focusFirst = initDialog();
    }
    QDialog::setVisible(visible);
    if (focusFirst && m_firstTabStop)
        m_firstTabStop->setFocus(Qt::TabFocusReason);
}

bool TemplateDialog::handleDialogKey(QKeyEvent *event, QWidget *receiver)
{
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
    return false;
}

bool TemplateDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // A combo box's line edit stands for its combo box.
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
