// Printer output and output choice.
#include "toolkit_fixture.h"
