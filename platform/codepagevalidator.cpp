#include "codepagevalidator.h"

#include "codepage.h"

namespace orvanta {

QValidator::State Cp1251Validator::validate(QString &input, int &) const
{
    return fitsCp1251(input) ? Acceptable : refuse(InputRefusal::OutsideCodePage);
}

} // namespace orvanta
