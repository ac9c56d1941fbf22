// Files, directories and dates.
#pragma once

#include <cstddef>

int change_dir(const char* path);
int file_exists(const char* path);
void copy_file(const char* from, const char* to);
// Writes a file whole: the bytes go to a temporary file beside it, which then
// takes its place. 1 on success; 0 when anything failed, the old file untouched.
int write_file_whole(const char* path, const void* data, size_t n);
int cmp_date(const char* date1, const char* date2);
