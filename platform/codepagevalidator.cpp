/*
 * Accepts or refuses the whole text, never answering Intermediate, and keeps the reason through
 * refuse().
 */
#include "codepagevalidator.h"

#include "codepage.h"
#include "xmlcharacters.h"

namespace orvanta {

QValidator::State Cp1251Validator::validate(QString &input, int &) const
{
    // Text that fails both checks is reported as ControlCharacter.
    if (!isXmlCharacterSafe(QStringView(input)))
        return refuse(InputRefusal::ControlCharacter);
    return fitsCp1251(input) ? Acceptable : refuse(InputRefusal::OutsideCodePage);
}

} // namespace orvanta
