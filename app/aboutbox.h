#pragma once

#include "templatedialog.h"

namespace orvanta {

// The About box: the application's icon, name and version.
class AboutBox : public TemplateDialog
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget *parent = nullptr) : TemplateDialog(TemplateId::About, parent)
    {
        setObjectName(QStringLiteral("aboutBox"));
    }
};

} // namespace orvanta
