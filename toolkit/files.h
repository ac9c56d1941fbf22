// Files, directories and dates.
#pragma once

int change_dir(const char* path);
int file_exists(const char* path);
void copy_file(const char* from, const char* to);
int cmp_date(const char* date1, const char* date2);
