#pragma once

// The validator of the field picker's boxes: as text is typed or pasted, it refuses what
// valueFault() (fieldvalue.h) would refuse.
//
// - No length is asked: the boxes keep their own (the name box QLineEdit's, the others what
//   they show).
// - lastRefusal() tells why the last input was refused, for the tooltip at the box.

#include "inputrefusal.h"

namespace orvanta {

// Refuses text that code page 1251 cannot hold, where it is typed, so that nothing is ever
// stored as '?', and the control characters that an XML file cannot hold.
class Cp1251Validator : public ExplainingValidator
{
    Q_OBJECT

public:
    using ExplainingValidator::ExplainingValidator;
    State validate(QString &input, int &position) const override;
};

} // namespace orvanta
