#include "main_fixture.h"
