// Builds: each layer sees the ones below it, the section operations of config/ included. Keeps
// the checks that must fail honest.
#include "changeapplication.h"
#include "rowalignment.h"
#include "templatedialog.h"
