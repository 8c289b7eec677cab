#pragma once

#include <QString>

class QWidget;

namespace orvanta {

// The standard Open dialog, first listing *.xml. On confirm it returns the chosen file's full
// path in native form and makes the file's folder the current directory; empty when cancelled.
QString chooseFileToOpen(QWidget *owner);

} // namespace orvanta
