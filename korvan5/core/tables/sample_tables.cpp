// The sample information tables' shared routines.
#include "core/tables/sample_tables.h"

#include "db.h"

void read_sample_code(char code[11]) { getStr(SAMPLE_CODE, code, 11); }
