// Typed field access: one read and one write per field type, each checking that
// a file is open, that there is a current record, the field number and its type.
#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "db_internal.h"

namespace {

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

// What an accessor works on once its checks have passed.
struct field_at {
    db_shared* s;
    const db_field_desc* d;
    int32_t r;   // the record number; outside 1..count when there is no such record
};

// Steps 1-4 of every accessor. value_text is what the type message shows.
field_at locate(const char* who, bool write, int16_t f, const char* letters, const char* value_fmt, ...)
    __attribute__((format(printf, 5, 6)));

field_at locate(const char* who, bool write, int16_t f, const char* letters, const char* value_fmt, ...) {
    db_shared* s = db_cur_file();
    if (!s) db_fatal("(%s) Не открыта база данных!", who);
    if (db_cur().current_record == 0) {
        if (write) db_fatal("(%s) Попытка записи в пустую базу!", who);
        db_fatal("(%s) Попытка считывания из пустой базы!", who);
    }
    if (f < 1 || f > s->n)
        db_fatal("(%s) Нет такого поля! Область:%d, поле:%d", who, (int)db_current, (int)f);
    const db_field_desc* d = &s->fields[(size_t)f - 1];
    if (!std::strchr(letters, d->letter)) {
        char value[128];
        va_list ap;
        va_start(ap, value_fmt);
        std::vsnprintf(value, sizeof value, value_fmt, ap);
        va_end(ap);
        db_fatal("(%s) Нарушение типов! Область:%d, поле:%d, значение:%s, требует:%c", who, (int)db_current,
                 (int)f, value, d->letter);
    }
    return field_at{s, d, phys_recno()};
}

void read_field(const field_at& at, char* out) {
    db_read_record_bytes(at.s, at.r, at.d->offset, at.d->width, out);
    out[at.d->width] = 0;
}

void write_field(const char* who, const field_at& at, int16_t f, const char* bytes) {
    if (at.r < 1 || at.r > at.s->count) db_fatal("(%s) Попытка записи в пустую базу!", who);
    db_write_record_bytes(at.s, at.r, at.d->offset, at.d->width, bytes);
    if (db_state[db_current].idx) reindex_record(f);
    db_follow_others(at.s, nullptr, at.s->count, f);
}

// Scientific notation as printf's "%W.Pe" gives it in the C locale.
void format_e(char* out, size_t cap, double v, int width, int precision) {
    char t[64];
    auto res = std::to_chars(t, t + sizeof t, v, std::chars_format::scientific, precision);
    size_t len = (size_t)(res.ptr - t);
    size_t pad = len < (size_t)width ? (size_t)width - len : 0;
    std::memset(out, 0, cap);
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, t, len);
}

}  // namespace

double db_parse_real(const char* p, size_t n) {
    // The engine's own text ("1.5000000e+00", "-1.5...") converts directly; anything
    // else goes the way of atof.
    if (n > 0 && ((p[0] >= '0' && p[0] <= '9') || p[0] == '-')) {
        double v;
        auto r = std::from_chars(p, p + n, v, std::chars_format::general);
        if (r.ec == std::errc() && (r.ptr == p + n || *r.ptr == 0 || *r.ptr == ' ')) return v;
    }
    char b[64];
    if (n >= sizeof b) n = sizeof b - 1;
    std::memcpy(b, p, n);
    b[n] = 0;
    return strtod_l(b, nullptr, c_locale());
}

void getN(int16_t f, int16_t* value) {
    field_at at = locate("getN", false, f, "N", "%d", (int)*value);
    char b[8];
    read_field(at, b);
    *value = db_parse_int16(b, 6);
}

void putN(int16_t f, int16_t value) {
    field_at at = locate("putN", true, f, "N", "%d", (int)value);
    char b[16];
    std::snprintf(b, sizeof b, "%6d", (int)value);
    write_field("putN", at, f, b);
}

void getL(int16_t f, int32_t* value) {
    field_at at = locate("getL", false, f, "L", "%ld", (long)*value);
    char b[16];
    read_field(at, b);
    *value = db_parse_int32(b, 11);
}

void putL(int16_t f, int32_t value) {
    field_at at = locate("putL", true, f, "L", "%ld", (long)value);
    char b[16];
    std::snprintf(b, sizeof b, "%11ld", (long)value);
    write_field("putL", at, f, b);
}

void getF(int16_t f, float* value) {
    field_at at = locate("getF", false, f, "F", "%f", (double)*value);
    char b[16];
    read_field(at, b);
    *value = (float)db_parse_real(b, 14);
}

void putF(int16_t f, float value) {
    field_at at = locate("putF", true, f, "F", "%f", (double)value);
    char b[32];
    format_e(b, sizeof b, (double)value, 10, 7);
    write_field("putF", at, f, b);
}

void getE(int16_t f, double* value) {
    field_at at = locate("getE", false, f, "E", "%f", *value);
    char b[24];
    read_field(at, b);
    *value = db_parse_real(b, 23);
}

void putE(int16_t f, double value) {
    field_at at = locate("putE", true, f, "E", "%f", value);
    char b[40];
    format_e(b, sizeof b, value, 19, 16);
    // A negative value with a three-digit exponent takes 24 characters: one digit
    // less keeps it within the field and reads back as the same magnitude.
    if (std::strlen(b) > 23) format_e(b, sizeof b, value, 18, 15);
    write_field("putE", at, f, b);
}

void getStr(int16_t f, char* buffer, size_t size) {
    size_t shown = 0;
    if (size > 0)
        while (shown < size - 1 && shown < 100 && buffer[shown]) shown++;
    field_at at = locate("getStr", false, f, "AD", "%.*s", (int)shown, buffer);
    if (size == 0) return;
    std::vector<char> b((size_t)at.d->width + 1);
    read_field(at, b.data());
    size_t w = (size_t)at.d->width;
    if (w > size - 1) w = size - 1;
    for (size_t i = 0; i < w; i++) buffer[i] = b[i] == 0 ? ' ' : b[i];
    buffer[w] = 0;
}

void putStr(int16_t f, const char* buffer, size_t size) {
    size_t shown = 0;
    while (shown < size && shown < 100 && buffer[shown]) shown++;
    field_at at = locate("putStr", true, f, "AD", "%.*s", (int)shown, buffer);
    size_t w = (size_t)at.d->width;
    std::vector<char> b(w, 0);
    std::memcpy(b.data(), buffer, size < w ? size : w);
    write_field("putStr", at, f, b.data());
}
