// Builds: each layer sees the one below it. Keeps the two checks that must fail honest.
#include "templatedialog.h"
