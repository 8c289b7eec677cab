#pragma once

// Keeps an edit box from taking more text than it can show, as a Windows edit box without
// automatic horizontal scrolling does.

#include "inputrefusal.h"

#include <QPointer>

class QLineEdit;

namespace orvanta {

// Refuses text wider than its edit box shows (InputRefusal::Full). Any further rule, such as the
// code page, comes from an inner validator, which is asked first.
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
