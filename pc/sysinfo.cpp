// System figures: free memory.
#include "internal.h"

uint64_t pc_free_memory() { return 0; }
