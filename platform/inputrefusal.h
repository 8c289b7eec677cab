#pragma once

// Tells the user why an edit box refused a keystroke or paste: its validator records the reason,
// and the box beeps and shows the reason in a tooltip.
//
// Calling sequence: derive the validator from ExplainingValidator and return refuse(reason) from
// validate(); set it on the edit box and call explainRefusals() on the box once.

#include <QString>
#include <QValidator>

class QLineEdit;

namespace orvanta {

enum class InputRefusal { None, OutsideCodePage, ControlCharacter, Full };

// The Russian words that explain a refusal to the user; empty for None.
QString refusalText(InputRefusal reason);

// A validator that remembers why it last refused input, for explainRefusals() to show.
class ExplainingValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    InputRefusal lastRefusal() const { return m_lastRefusal; }

protected:
    State refuse(InputRefusal reason) const
    {
        m_lastRefusal = reason;
        return Invalid;
    }

private:
    mutable InputRefusal m_lastRefusal = InputRefusal::None;
};

// From now on, a keystroke or paste that `edit` refuses beeps, as in a Windows edit box (through
// its window's WindowFeedback), and a tooltip below the box gives the reason that its
// ExplainingValidator recorded.
void explainRefusals(QLineEdit *edit);

} // namespace orvanta
