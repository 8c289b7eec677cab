// Must not build: config/ stands below the command line and cannot see it.
#include "invocation.h"
