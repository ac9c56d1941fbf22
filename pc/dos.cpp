// DOS services: paths with drive letters, files, directories, searches, commands.
#include "internal.h"

std::string dos_path(const char* path) { return path ? path : ""; }
FILE* dos_fopen(const char*, const char*) { return nullptr; }
int dos_open(const char*, int, int) { return -1; }
int dos_remove(const char*) { return -1; }
int dos_rename(const char*, const char*) { return -1; }
int dos_mkdir(const char*) { return -1; }
int dos_chdir(const char*) { return -1; }
std::string dos_getcwd() { return std::string(); }
int dos_getdisk() { return 2; }
int dos_setdisk(int) { return 26; }
int dos_drive_count() { return 26; }
bool dos_drive_ready(int) { return false; }
int dos_findfirst(const char*, dos_find_t*, int) { return -1; }
int dos_findnext(dos_find_t*) { return -1; }
void dos_findclose(dos_find_t*) {}
uint64_t dos_free_disk_bytes(const char*) { return 0; }
int dos_run_command(const char*) { return -1; }
