// The text viewer's entry. Until the viewer is built a preview is not shown;
// the report that wrote it deletes it as after viewing.
#include "records/records.h"

void view_file(const char*, const char*) {}
