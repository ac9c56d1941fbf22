// Files, directories and dates.
#pragma once

#include <cstddef>

#include "pc.h"

int change_dir(const char* path);
// Takes the current directory, the data directory, for the rest of the run. When
// another program holds it, says so in a box and ends the program (exit code 1)
// before anything is written there.
void claim_data_dir();
int file_exists(const char* path);
// Copies a file byte for byte: 1 when copied; 0 when from cannot be opened;
// -1 when to could not be written, which then stays as it was. Each failure
// is shown in its box.
int copy_file(const char* from, const char* to);
// copy_file in two steps, for several files that take their places together:
// the copy written and checked in a temporary file beside to (results as
// copy_file's; nothing is left after a failure), then put in place
// (1, or -1 after its box, the old file kept). pc_replace_abort drops a
// staged copy.
int copy_file_stage(const char* from, const char* to, pc_replace* r);
int copy_file_commit(pc_replace* r, const char* from, const char* to);
// Writes a file whole: the bytes go to a temporary file beside it, which then
// takes its place. 1 on success; 0 when anything failed, the old file untouched.
int write_file_whole(const char* path, const void* data, size_t n);
int cmp_date(const char* date1, const char* date2);
