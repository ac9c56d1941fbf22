// KV-ROZ: the "ROZ>" console.
#pragma once

namespace kvroz {

// Start-up and the command loop; returns when Esc is typed at the prompt.
void roz_main();
void help_MON();

}  // namespace kvroz
