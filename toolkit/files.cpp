// Files, directories and dates.
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages.h"
#include "pc.h"

int change_dir(const char* path) {
    if (!path || !path[0]) return 0;
    int remembered = dos_getdisk();
    size_t len = strlen(path);
    if (len >= 2 && path[1] == ':') {
        char letter = path[0];
        int d;
        if (letter >= 'A' && letter <= 'Z')
            d = letter - 'A';
        else if (letter >= 'a' && letter <= 'z')
            d = letter - 'a';
        else {
            message_time("Неправильно задан диск");
            return 0;
        }
        if (d <= 1) {
            // A floppy: asked about again after each "Да " until it is ready.
            while (!dos_drive_ready(d)) {
                if (message_box("Нет готовности дисковода! Повторить?", 2, button_list + 1) == 1) return 0;
            }
        }
        int drives = dos_setdisk(remembered);
        if (d >= drives) {
            message_time("Неправильно задан диск");
            return 0;
        }
        dos_setdisk(d);
        if (dos_getdisk() != d) {
            // A drive without a directory behind it cannot be selected.
            message_time("Неправильно задан диск");
            return 0;
        }
        if (len == 2) return 1;
        if (len == 3 && path[2] == '\\') return dos_chdir(path) == 0 ? 1 : 0;
    }
    struct stat st;
    std::string real = dos_path(path);
    if (stat(real.c_str(), &st) != 0) {
        // Only the last component is created; a missing parent stays missing.
        if (dos_mkdir(path) != 0) {
            message_time("Не могу создать дирректорию с таким именем!");
            dos_setdisk(remembered);
            return 0;
        }
    }
    return dos_chdir(path) == 0 ? 1 : 0;
}

int file_exists(const char* path) {
    dos_find_t f;
    int found = dos_findfirst(path, &f, 0) == 0;
    dos_findclose(&f);
    return found ? 1 : 0;
}

namespace {
void copy_message(const char* fmt, const char* a, const char* b = nullptr) {
    size_t n = strlen(fmt) + strlen(a) + (b ? strlen(b) : 0) + 1;
    char* msg = (char*)malloc(n);
    if (!msg) return;
    if (b)
        snprintf(msg, n, fmt, a, b);
    else
        snprintf(msg, n, fmt, a);
    message_box(msg, 1, button_list);
    free(msg);
}

long long file_size(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    return ftell(f);
}

// A new temporary file in the directory of target, with the permissions a new
// file gets there; null when it cannot be made.
FILE* temp_beside(const std::string& target, std::string* tmp_path) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    *tmp_path = dir + "/.copy-XXXXXX";
    int fd = mkstemp(tmp_path->data());
    FILE* out = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (!out) {
        if (fd >= 0) {
            close(fd);
            unlink(tmp_path->c_str());
        }
        return nullptr;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return out;
}
}  // namespace

void copy_file(const char* from, const char* to) {
    FILE* in = dos_fopen(from, "rb");
    if (!in) {
        copy_message("Не могу открыть начальный файл %s", from);
        return;
    }
    std::string target = dos_path(to);
    struct stat sf, st;
    if (fstat(fileno(in), &sf) == 0 && stat(target.c_str(), &st) == 0 && sf.st_dev == st.st_dev &&
        sf.st_ino == st.st_ino) {
        // Copying a file onto itself would empty it.
        fclose(in);
        copy_message("Ошибка при копировании из файла %s в файл %s", from, to);
        return;
    }
    // The copy goes to a temporary file beside the target and replaces it only
    // when complete, so a failed copy leaves the old target as it was.
    std::string tmp_path;
    FILE* out = temp_beside(target, &tmp_path);
    if (!out) {
        copy_message("Не могу открыть конечный файл %s", to);
        fclose(in);
        return;
    }
    char buf[65536];
    size_t got;
    bool write_ok = true;
    while ((got = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, got, out) != got) {
            write_ok = false;
            break;
        }
    if (fflush(out) != 0) write_ok = false;
    long long out_size = file_size(out);
    if (fclose(out) != 0) write_ok = false;
    long long in_size = file_size(in);
    fclose(in);
    if (!write_ok || out_size < 0 || out_size != in_size) {
        unlink(tmp_path.c_str());
        copy_message("Ошибка при копировании из файла %s в файл %s", from, to);
        return;
    }
    if (rename(tmp_path.c_str(), target.c_str()) != 0) {
        unlink(tmp_path.c_str());
        copy_message("Не могу открыть конечный файл %s", to);
    }
}

int write_file_whole(const char* path, const void* data, size_t n) {
    std::string target = dos_path(path);
    std::string tmp_path;
    FILE* out = temp_beside(target, &tmp_path);
    if (!out) return 0;
    bool ok = n == 0 || fwrite(data, 1, n, out) == n;
    ok = fflush(out) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (!ok || rename(tmp_path.c_str(), target.c_str()) != 0) {
        unlink(tmp_path.c_str());
        return 0;
    }
    return 1;
}

int cmp_date(const char* date1, const char* date2) {
    auto field = [](const char* d, int at, int n) {
        char b[8] = {};
        for (int i = 0; i < n && d[at + i]; i++) b[i] = d[at + i];
        return atoi(b);
    };
    auto parts = [&](const char* d, int* y, int* m, int* day) {
        size_t len = strnlen(d, 10);
        *day = len >= 1 ? field(d, 0, 2) : 0;
        *m = len >= 4 ? field(d, 3, 2) : 0;
        *y = len >= 7 ? field(d, 6, 4) : 0;
    };
    int y1, m1, d1, y2, m2, d2;
    parts(date1, &y1, &m1, &d1);
    parts(date2, &y2, &m2, &d2);
    if (y1 != y2) return y1 > y2 ? 1 : 2;
    if (m1 != m2) return m1 > m2 ? 1 : 2;
    if (d1 != d2) return d1 > d2 ? 1 : 2;
    return 0;
}
