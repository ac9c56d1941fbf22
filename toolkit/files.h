// Files, directories and dates.
#pragma once

#include <cstddef>

int change_dir(const char* path);
// Takes the current directory, the data directory, for the rest of the run. When
// another program holds it, says so in a box and ends the program (exit code 1)
// before anything is written there.
void claim_data_dir();
int file_exists(const char* path);
void copy_file(const char* from, const char* to);
// Writes a file whole: the bytes go to a temporary file beside it, which then
// takes its place. 1 on success; 0 when anything failed, the old file untouched.
int write_file_whole(const char* path, const void* data, size_t n);
int cmp_date(const char* date1, const char* date2);
