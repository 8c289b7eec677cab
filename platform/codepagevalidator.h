#pragma once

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
