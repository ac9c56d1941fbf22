// KORVAN5, the analyst's program.
#include "startup.h"

int main(int argc, char** argv) { return korvan5_main(argc, argv); }
