/*
 * Accepts text only if the inner validator, when set, does not refuse it and its drawn width fits
 * the line edit.
 */
#include "widthvalidator.h"

#include <QLineEdit>

namespace orvanta {
namespace {

// The room QLineEdit keeps on each side of its text, and the cursor behind the last character.
constexpr int kTextMargin = 2;
constexpr int kCursorWidth = 1;

} // namespace

VisibleWidthValidator::VisibleWidthValidator(QLineEdit *edit, QObject *parent)
    : ExplainingValidator(parent), m_edit(edit)
{
}

QValidator::State VisibleWidthValidator::validate(QString &input, int &position) const
{
    State state = Acceptable;
    if (m_inner) {
        state = m_inner->validate(input, position);
        if (state == Invalid) {
            const auto *explaining = qobject_cast<const ExplainingValidator *>(m_inner.data());
            // Passes on the inner validator's reason; one of another class has none to give.
            return refuse(explaining ? explaining->lastRefusal() : InputRefusal::None);
        }
    }
    // Measured last, because the inner validator may have changed the input. Text exactly as wide
    // as the room still fits.
    if (m_edit->fontMetrics().horizontalAdvance(input) > visibleWidth())
        return refuse(InputRefusal::Full);
    return state;
}

int VisibleWidthValidator::visibleWidth() const
{
    const QMargins margins = m_edit->textMargins();
    // Without text margins, contents 100 pixels wide leave 100 - 4 - 1 = 95.
    return m_edit->contentsRect().width() - margins.left() - margins.right() - 2 * kTextMargin
            - kCursorWidth;
}

} // namespace orvanta
