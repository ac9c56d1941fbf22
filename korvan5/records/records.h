// The entry header of the records screens: what the set-up screens may call of
// them (the rest of records/ is reached from the main screen only).
#pragma once

#include "records/viewer.h"
