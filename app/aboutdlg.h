#pragma once

#include "templatedialog.h"

namespace orvanta {

// The About box: the application's icon, name and version.
class CAboutDlg : public TemplateDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget *parent = nullptr) : TemplateDialog(TemplateId::About, parent)
    {
        setObjectName(QStringLiteral("aboutBox"));
    }
};

} // namespace orvanta
