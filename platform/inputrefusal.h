#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace orvanta {

enum class InputRefusal { None, OutsideCodePage, ControlCharacter, Full };

// The words a refused keystroke or paste is explained with; empty for None.
QString refusalText(InputRefusal reason);

// A validator that remembers why it last refused input.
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

// As a Windows edit box does, a keystroke or paste that `edit` refuses beeps (through its
// window's WindowFeedback); a tooltip at the box says why, as its ExplainingValidator tells.
void explainRefusals(QLineEdit *edit);

} // namespace orvanta
