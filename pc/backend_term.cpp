// The terminal backend (ncursesw). Not built in yet.
#include "backend.h"

pc_backend* pc_make_term_backend() { return nullptr; }
