// Typed field access: one read and one write per field type, each checking that
// a file is open, that there is a current record, the field number and its type;
// and records composed in memory with the same formatting, written whole.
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

// Field f of a layout when it has one of the type letters, else null.
const db_field_desc* typed_field(const std::vector<db_field_desc>& fields, int16_t f, const char* letters) {
    if (f < 1 || f > (int32_t)fields.size()) return nullptr;
    const db_field_desc* d = &fields[(size_t)f - 1];
    return std::strchr(letters, d->letter) ? d : nullptr;
}

// The end of an access to field f that typed_field refused: no such field, or
// the type message with the value as the value format gives it.
[[noreturn]] void field_fault(const char* who, int area, const std::vector<db_field_desc>& fields, int16_t f,
                              const char* value_fmt, ...) __attribute__((format(printf, 5, 6)));

void field_fault(const char* who, int area, const std::vector<db_field_desc>& fields, int16_t f, const char* value_fmt,
                 ...) {
    if (f < 1 || f > (int32_t)fields.size())
        db_fatal("(%s) Нет такого поля! Область:%d, поле:%d", who, area, (int)f);
    char value[128];
    va_list ap;
    va_start(ap, value_fmt);
    std::vsnprintf(value, sizeof value, value_fmt, ap);
    va_end(ap);
    db_fatal("(%s) Нарушение типов! Область:%d, поле:%d, значение:%s, требует:%c", who, area, (int)f, value,
             fields[(size_t)f - 1].letter);
}

// What an accessor works on once its checks have passed.
struct field_at {
    db_shared* s;
    const db_field_desc* d;
    int32_t r;   // the record number; outside 1..count when there is no such record
};

// Steps 1-4 of every accessor: a file open, a current record, then the field.
// value_fmt and v give what the type message shows.
template <typename... V>
field_at locate(const char* who, bool write, int16_t f, const char* letters, const char* value_fmt, V... v) {
    db_shared* s = db_cur_file();
    if (!s) db_fatal("(%s) Не открыта база данных!", who);
    if (db_cur().current_record == 0) {
        if (write) db_fatal("(%s) Попытка записи в пустую базу!", who);
        db_fatal("(%s) Попытка считывания из пустой базы!", who);
    }
    const db_field_desc* d = typed_field(s->fields, f, letters);
    if (!d) field_fault(who, db_current, s->fields, f, value_fmt, v...);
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

// ---- the stored text of each type, shared by the field writes and the
// composed records: each fills at least the field's width in bytes ----

// Scientific notation as printf's "%W.Pe" gives it in the C locale, followed by
// zero bytes up to cap.
void format_e(char* out, size_t cap, double v, int width, int precision) {
    char t[64];
    auto res = std::to_chars(t, t + sizeof t, v, std::chars_format::scientific, precision);
    size_t len = (size_t)(res.ptr - t);
    size_t pad = len < (size_t)width ? (size_t)width - len : 0;
    std::memset(out, 0, cap);
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, t, len);
}

struct field_text {
    char b[40];
};
field_text text_N(int16_t v) {
    field_text t;
    std::snprintf(t.b, sizeof t.b, "%6d", (int)v);
    return t;
}
field_text text_L(int32_t v) {
    field_text t;
    std::snprintf(t.b, sizeof t.b, "%11ld", (long)v);
    return t;
}
field_text text_F(float v) {
    field_text t;
    format_e(t.b, sizeof t.b, (double)v, 10, 7);
    return t;
}
field_text text_E(double v) {
    field_text t;
    format_e(t.b, sizeof t.b, v, 19, 16);
    // A negative value with a three-digit exponent takes 24 characters: one digit
    // less keeps it within the field and reads back as the same magnitude.
    if (std::strlen(t.b) > 23) format_e(t.b, sizeof t.b, v, 18, 15);
    return t;
}
// A text field: at most size bytes of the buffer, then zero bytes.
void text_Str(const char* buffer, size_t size, size_t w, char* out) {
    std::memset(out, 0, w);
    std::memcpy(out, buffer, size < w ? size : w);
}
// How getStr gives a field's w bytes: zero bytes as blanks, cut to size - 1.
void give_text(const char* p, size_t w, char* buffer, size_t size) {
    if (size == 0) return;
    if (w > size - 1) w = size - 1;
    for (size_t i = 0; i < w; i++) buffer[i] = p[i] == 0 ? ' ' : p[i];
    buffer[w] = 0;
}
// Up to 100 bytes of a caller's text for the type message.
int shown_length(const char* buffer, size_t size) {
    size_t n = 0;
    while (n < size && n < 100 && buffer[n]) n++;
    return (int)n;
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
    write_field("putN", at, f, text_N(value).b);
}

void getL(int16_t f, int32_t* value) {
    field_at at = locate("getL", false, f, "L", "%ld", (long)*value);
    char b[16];
    read_field(at, b);
    *value = db_parse_int32(b, 11);
}

void putL(int16_t f, int32_t value) {
    field_at at = locate("putL", true, f, "L", "%ld", (long)value);
    write_field("putL", at, f, text_L(value).b);
}

void getF(int16_t f, float* value) {
    field_at at = locate("getF", false, f, "F", "%f", (double)*value);
    char b[16];
    read_field(at, b);
    *value = (float)db_parse_real(b, 14);
}

void putF(int16_t f, float value) {
    field_at at = locate("putF", true, f, "F", "%f", (double)value);
    write_field("putF", at, f, text_F(value).b);
}

void getE(int16_t f, double* value) {
    field_at at = locate("getE", false, f, "E", "%f", *value);
    char b[24];
    read_field(at, b);
    *value = db_parse_real(b, 23);
}

void putE(int16_t f, double value) {
    field_at at = locate("putE", true, f, "E", "%f", value);
    write_field("putE", at, f, text_E(value).b);
}

void getStr(int16_t f, char* buffer, size_t size) {
    int shown = size > 0 ? shown_length(buffer, size - 1) : 0;
    field_at at = locate("getStr", false, f, "AD", "%.*s", shown, buffer);
    if (size == 0) return;
    std::vector<char> b((size_t)at.d->width + 1);
    read_field(at, b.data());
    give_text(b.data(), (size_t)at.d->width, buffer, size);
}

void putStr(int16_t f, const char* buffer, size_t size) {
    field_at at = locate("putStr", true, f, "AD", "%.*s", shown_length(buffer, size), buffer);
    std::vector<char> b((size_t)at.d->width);
    text_Str(buffer, size, b.size(), b.data());
    write_field("putStr", at, f, b.data());
}

// ---------------------------------------------------------------------------
// Whole records
// ---------------------------------------------------------------------------

db_shared* db_record_target(const char* who, const std::vector<db_field_desc>& fields) {
    db_shared* s = db_cur_file();
    if (!s) db_fatal("(%s) Не открыта база данных!", who);
    bool fits = s->fields.size() == fields.size();
    for (size_t k = 0; fits && k < fields.size(); k++)
        fits = std::memcmp(s->fields[k].code, fields[k].code, 4) == 0 && s->fields[k].offset == fields[k].offset;
    if (!fits) db_fatal("(%s) Запись не подходит к базе данных %s!", who, s->name.c_str());
    return s;
}

db_record::db_record() {
    db_shared* s = db_cur_file();
    if (!s) db_fatal("(db_record) Не открыта база данных!");
    area_ = db_current;
    fields_ = s->fields;
    bytes_.assign((size_t)s->L, ' ');
}

void db_record::clear() { std::memset(bytes_.data(), ' ', bytes_.size()); }

void db_record::read() {
    db_shared* s = db_record_target("read_record", fields_);
    int32_t r = phys_recno();
    if (db_cur().current_record == 0 || r < 1 || r > s->count)
        db_fatal("(read_record) Попытка считывания из пустой базы!");
    db_read_record_bytes(s, r, 0, s->L, bytes_.data());
}

template <typename... V>
const db_field_desc& db_record::field(const char* who, int16_t f, const char* letters, const char* value_fmt,
                                      V... v) const {
    const db_field_desc* d = typed_field(fields_, f, letters);
    if (!d) field_fault(who, area_, fields_, f, value_fmt, v...);
    return *d;
}

void db_record::getN(int16_t f, int16_t* value) const {
    const db_field_desc& d = field("getN", f, "N", "%d", (int)*value);
    *value = db_parse_int16(&bytes_[(size_t)d.offset], 6);
}

void db_record::getL(int16_t f, int32_t* value) const {
    const db_field_desc& d = field("getL", f, "L", "%ld", (long)*value);
    *value = db_parse_int32(&bytes_[(size_t)d.offset], 11);
}

void db_record::getF(int16_t f, float* value) const {
    const db_field_desc& d = field("getF", f, "F", "%f", (double)*value);
    *value = (float)db_parse_real(&bytes_[(size_t)d.offset], 14);
}

void db_record::getE(int16_t f, double* value) const {
    const db_field_desc& d = field("getE", f, "E", "%f", *value);
    *value = db_parse_real(&bytes_[(size_t)d.offset], 23);
}

void db_record::getStr(int16_t f, char* buffer, size_t size) const {
    int shown = size > 0 ? shown_length(buffer, size - 1) : 0;
    const db_field_desc& d = field("getStr", f, "AD", "%.*s", shown, buffer);
    give_text(&bytes_[(size_t)d.offset], (size_t)d.width, buffer, size);
}

void db_record::putN(int16_t f, int16_t value) {
    const db_field_desc& d = field("putN", f, "N", "%d", (int)value);
    std::memcpy(&bytes_[(size_t)d.offset], text_N(value).b, (size_t)d.width);
}

void db_record::putL(int16_t f, int32_t value) {
    const db_field_desc& d = field("putL", f, "L", "%ld", (long)value);
    std::memcpy(&bytes_[(size_t)d.offset], text_L(value).b, (size_t)d.width);
}

void db_record::putF(int16_t f, float value) {
    const db_field_desc& d = field("putF", f, "F", "%f", (double)value);
    std::memcpy(&bytes_[(size_t)d.offset], text_F(value).b, (size_t)d.width);
}

void db_record::putE(int16_t f, double value) {
    const db_field_desc& d = field("putE", f, "E", "%f", value);
    std::memcpy(&bytes_[(size_t)d.offset], text_E(value).b, (size_t)d.width);
}

void db_record::putStr(int16_t f, const char* buffer, size_t size) {
    const db_field_desc& d = field("putStr", f, "AD", "%.*s", shown_length(buffer, size), buffer);
    text_Str(buffer, size, (size_t)d.width, &bytes_[(size_t)d.offset]);
}

bool db_record::blank(int16_t f) const {
    if (f < 1 || f > (int32_t)fields_.size()) db_fatal("(blank) Нет такого поля! Область:%d, поле:%d", area_, (int)f);
    const db_field_desc& d = fields_[(size_t)f - 1];
    for (int32_t i = 0; i < d.width; i++) {
        char c = bytes_[(size_t)(d.offset + i)];
        if (c != ' ' && c != 0) return false;
    }
    return true;
}

void write_record(const db_record& rec) {
    db_shared* s = db_record_target("write_record", rec.fields_);
    int32_t r = phys_recno();
    if (db_cur().current_record == 0 || r < 1 || r > s->count)
        db_fatal("(write_record) Попытка записи в пустую базу!");
    db_write_record_bytes(s, r, 0, s->L, rec.data());
    if (db_state[db_current].idx) {
        // Any key may have changed: the record takes its place in key order again.
        remove_index_entry();
        db_cur().current_record = r;
        append_index();
    }
    db_follow_others(s, nullptr, s->count, 0);
}
