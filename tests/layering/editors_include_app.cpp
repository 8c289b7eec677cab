// Must not build: the editors stand below the application's windows and cannot see them.
#include "mainwindow.h"
