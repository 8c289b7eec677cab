#pragma once

namespace orvanta {

class MainWindow;

// For the checks of a built or installed program (tests/gui/startcheck.cmake,
// scripts/installcheck.sh): with ORVANTA_QUIT_WHEN_SHOWN set, once the main window is on screen
// the program says so on stdout (its caption, a text of Qt's translations, the path box and the
// folder relative paths are taken from), then closes it. Without the variable it does nothing.
// The executable hands it to Application::run(); the application itself knows nothing of it.
void reportWhenShown(MainWindow &window);

} // namespace orvanta
