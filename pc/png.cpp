// PNG screen dumps (stub; filled in next).
#include "internal.h"

bool pc_dump_png(const char*) { return false; }
