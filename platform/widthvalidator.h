#pragma once

#include "inputrefusal.h"

#include <QPointer>

class QLineEdit;

namespace orvanta {

// Refuses text wider than its edit field shows, as an edit field without automatic horizontal
// scrolling does. Any further rule comes from an inner validator.
class VisibleWidthValidator : public ExplainingValidator
{
    Q_OBJECT

public:
    VisibleWidthValidator(QLineEdit *edit, QObject *parent = nullptr);

    void setInner(const QValidator *inner) { m_inner = inner; }
    State validate(QString &input, int &position) const override;

private:
    int visibleWidth() const;

    QLineEdit *m_edit;
    QPointer<const QValidator> m_inner;
};

} // namespace orvanta
