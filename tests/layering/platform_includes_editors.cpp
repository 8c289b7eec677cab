// Must not build: the platform library stands below the editors and cannot see them.
#include "sectioneditor.h"
