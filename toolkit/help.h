// Context help: the help window for a six-character topic key.
#pragma once

void help(const char* key);
