// Files, directories and dates.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "messages.h"
#include "pc.h"

// Changes drive and directory, claims the data directory, tests for files, copies or writes them
// whole and compares dates. Paths come in DOS form and pass through the dos_ calls or dos_path
// before reaching the system. New file contents go through the pc_replace calls rather than
// straight into the target. change_dir and copy_file tell the user about failures on the screen,
// while write_file_whole only returns 0.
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
        // Selecting the current drive again changes nothing; the call is made for its result, the
        // number of drives. With 3 drives, C (2) passes and D (3) is refused.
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
        // "C:" only selects the drive. The root "C:\" is entered directly, with no attempt to
        // create it.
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

void claim_data_dir() {
    if (pc_lock_dir(".")) return;
    // Two programs on one set of tables would overwrite each other's records.
    const char* text = "Каталог с базами данных занят другой программой!";
    fprintf(stderr, "%s\n", cp866_to_utf8(text).c_str());
    message_box(text, 1, button_list);
    pc_exit(1);
}

// The search is closed whether or not it found something.
int file_exists(const char* path) {
    dos_find_t f;
    int found = dos_findfirst(path, &f, 0) == 0;
    dos_findclose(&f);
    return found ? 1 : 0;
}

namespace {
void copy_message(const char* fmt, const char* a, const char* b = nullptr) {
    // The "%s" marks stay counted in the format's length, so the size is slightly more than
    // needed.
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

long long file_size(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
}

// Errors with which the kernel refuses to copy between two files (another file
// system on an older kernel, a file system or a kernel without the call): the
// copy goes on by reads and writes.
bool copy_refused(int err) { return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Copies the whole of in to the start of out: inside the kernel where it can,
// by reads and writes from where it stopped otherwise. false on an error.
bool copy_contents(int in, int out) {
    off_t at = 0;
    for (;;) {
        off_t in_at = at, out_at = at;
        ssize_t n = copy_file_range(in, &in_at, out, &out_at, size_t(1) << 30, 0);
        if (n > 0) {
            at += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && !copy_refused(errno)) return false;
        break;   // the end (the loop below then reads nothing), or refused
    }
    const size_t size = size_t(1) << 20;
    auto buf = std::make_unique_for_overwrite<char[]>(size);
    for (;;) {
        ssize_t got = pread(in, buf.get(), size, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t w = pwrite(out, buf.get() + done, size_t(got - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        at += got;
    }
}

}  // namespace

int copy_file_stage(const char* from, const char* to, pc_replace* r) {
    FILE* in = dos_fopen(from, "rb");
    if (!in) {
        copy_message("Не могу открыть начальный файл %s", from);
        return 0;
    }
    std::string target = dos_path(to);
    struct stat sf, st;
    if (fstat(fileno(in), &sf) == 0 && stat(target.c_str(), &st) == 0 && sf.st_dev == st.st_dev &&
        sf.st_ino == st.st_ino) {
        // Copying a file onto itself would empty it.
        fclose(in);
        copy_message("Ошибка при копировании из файла %s в файл %s", from, to);
        return -1;
    }
    // The copy goes to a temporary file beside the target and replaces it only
    // when complete and on the disk, so a failed copy leaves the old target as
    // it was.
    FILE* out = pc_replace_open(r, target.c_str());
    if (!out) {
        copy_message("Не могу открыть конечный файл %s", to);
        fclose(in);
        return -1;
    }
    bool write_ok = copy_contents(fileno(in), fileno(out));
    long long out_size = file_size(fileno(out));
    long long in_size = file_size(fileno(in));
    fclose(in);
    if (!write_ok || out_size < 0 || out_size != in_size) {
        pc_replace_abort(r);
        copy_message("Ошибка при копировании из файла %s в файл %s", from, to);
        return -1;
    }
    return 1;
}

int copy_file_commit(pc_replace* r, const char* from, const char* to) {
    if (pc_replace_commit(r)) return 1;
    copy_message("Ошибка при копировании из файла %s в файл %s", from, to);
    return -1;
}

int copy_file(const char* from, const char* to) {
    pc_replace r;
    int staged = copy_file_stage(from, to, &r);
    return staged == 1 ? copy_file_commit(&r, from, to) : staged;
}

int write_file_whole(const char* path, const void* data, size_t n) {
    return pc_replace_file(dos_path(path).c_str(), data, n) ? 1 : 0;
}

int cmp_date(const char* date1, const char* date2) {
    auto field = [](const char* d, int at, int n) {
        char b[8] = {};
        for (int i = 0; i < n && d[at + i]; i++) b[i] = d[at + i];
        return atoi(b);
    };
    auto parts = [&](const char* d, int* y, int* m, int* day) {
        // Parts missing from a short text count as 0, so "05.03" has year 0 and comes before the
        // same day in 2024.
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
