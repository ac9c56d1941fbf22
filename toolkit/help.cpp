// Context help. The help window and its files come with the help module; until
// then F1 shows nothing and the dialogs go on.
#include "help.h"

void help(const char* key) { (void)key; }
