// The entry header of the set-up screens: what the records screens may call of
// them (the rest of setup/ is reached from the main screen only).
#pragma once
