#pragma once

#include <QString>

class QWidget;

namespace orvanta {

// The standard Open dialog in `folder`, first listing *.xml. On confirm it returns the chosen
// file's full path in native form; empty when cancelled.
QString chooseFileToOpen(QWidget *owner, const QString &folder);

} // namespace orvanta
