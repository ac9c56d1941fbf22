// The window backend (SDL2). Not built in yet.
#include "backend.h"

pc_backend* pc_make_sdl_backend() { return nullptr; }
