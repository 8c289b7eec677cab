/*
 * Answers rejected input in a line edit with a beep and, when the validator's lastRefusal() yields
 * words, a tooltip at the box's lower edge.
 */
#include "inputrefusal.h"

#include "windowfeedback.h"

#include <QLineEdit>
#include <QToolTip>

namespace orvanta {

QString refusalText(InputRefusal reason)
{
    switch (reason) {
    case InputRefusal::OutsideCodePage:
        return QStringLiteral("символ вне кодовой страницы 1251");
    case InputRefusal::ControlCharacter:
        return QStringLiteral("управляющий символ, которого не может быть в файле XML");
    case InputRefusal::Full:
        return QStringLiteral("поле заполнено");
    case InputRefusal::None:
        break;
    }
    return QString();
}

void explainRefusals(QLineEdit *edit)
{
    // With edit as the context object the connection ends when it is destroyed, so the captured
    // pointer stays valid.
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        WindowFeedback::of(edit)->beep();
        // Null without a validator or with one of another kind, which leaves just the beep.
        const auto *validator = qobject_cast<const ExplainingValidator *>(edit->validator());
        const QString why = validator ? refusalText(validator->lastRefusal()) : QString();
        if (!why.isEmpty())
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), why, edit);
    });
}

} // namespace orvanta
