#pragma once

#include <QString>

class QWidget;

namespace orvanta {

// The standard Open dialog, first listing *.xml in `folder`, or in the user's Documents where
// it is empty. On confirm it returns the chosen file's full path in native form; empty when
// cancelled.
QString chooseFileToOpen(QWidget *owner, const QString &folder);

// Where the Open dialog starts before a file has been chosen: the user's Documents, or the home
// folder on a machine without one.
QString defaultOpenFolder();

} // namespace orvanta
