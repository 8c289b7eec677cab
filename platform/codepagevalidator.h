#pragma once

#include <QValidator>

namespace orvanta {

// Refuses text that code page 1251 cannot hold, where it is typed, so that nothing is ever
// stored as '?'.
class Cp1251Validator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;
};

} // namespace orvanta
