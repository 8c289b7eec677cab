#include "codepagevalidator.h"

#include "fieldvalue.h"

namespace orvanta {

QValidator::State Cp1251Validator::validate(QString &input, int &) const
{
    // The boxes keep their own length: the name box QLineEdit's, the others what they show.
    switch (valueFault(input).kind) {
    case ValueFault::None: break;
    case ValueFault::ControlCharacter: return refuse(InputRefusal::ControlCharacter);
    case ValueFault::OutsideCodePage: return refuse(InputRefusal::OutsideCodePage);
    case ValueFault::TooLong: return refuse(InputRefusal::Full);
    }
    return Acceptable;
}

} // namespace orvanta
