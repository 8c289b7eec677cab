// Must not build: the editors and the command line are two programs over config/, and neither
// sees the other.
#include "commandline.h"
