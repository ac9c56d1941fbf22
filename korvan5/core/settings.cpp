// KORVAN5's settings file and per-key records.
#include "core/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db.h"
#include "core/state.h"
#include "pc.h"
#include "toolkit.h"

// The method's words at their compiled values (the settings file and the
// element's record load over them).
int16_t param[PARAM_WORDS] = {-1, 1, 0, 0, 2, 0, 1, 1, 0, 0, 2, 0, 0, 0, 1, 1, 1, 1, 1, 70, 1, 0};
int16_t spectro_type = 1;
int16_t ref_fixed = 0;

float k_absorb = 1.0f;
int16_t accept_delay = 20;
int16_t klv_variant = 0;
int16_t through_zero = 0;
int16_t wash_cup = 0;
float power_coef = 1.0f;
float k_conc = 1.0f;

uslov_record uslov = {0, 0, 1, 190.0f, 190.0f, 0, 0, 1, 0, 0};

const char* const element_table[71] = {
    "Ag", "Al", "As", "Au", " B", "Ba", "Be", "Bi", "Ca", "Cd", "Ce", "Co", "Cr", "Cs", "Cu", "Dy", "Er", "Eu",
    "Fe", "Ga", "Ge", "Gd", "Hf", "Hg", "Ho", "In", "Ir", "La", "Li", "Lu", " K", "Mg", "Mn", "Mo", "Na", "Nb",
    "Nd", "Ni", "Os", " P", "Pb", "Pd", "Pr", "Pt", "Rb", "Re", "Rh", "Ru", "Sb", "Sc", "Se", "Si", "Sm", "Sn",
    "Sr", "Ta", "Tb", "Tc", "Te", "Th", "Ti", "Tl", "Tm", " U", " V", " W", " Y", "Yb", "Zn", "Zr", "  ",
};

float blank_peak = 0.0f, blank_area = 0.0f, blank_mean = 0.0f;
float work_value = NO_VALUE_F, blank_value = 0.0f, conc_result = NO_VALUE_F;
int32_t graph_buffer_len = 0;

void reset_settings() {
    static const int16_t compiled[PARAM_WORDS] = {-1, 1, 0, 0, 2, 0, 1, 1, 0, 0, 2, 0, 0, 0, 1, 1, 1, 1, 1, 70, 1, 0};
    for (int i = 0; i < PARAM_WORDS; i++) param[i] = compiled[i];
    spectro_type = 1;
    ref_fixed = 0;
    k_absorb = 1.0f;
    accept_delay = 20;
    klv_variant = 0;
    through_zero = 0;
    wash_cup = 0;
    power_coef = 1.0f;
    k_conc = 1.0f;
    uslov = {0, 0, 1, 190.0f, 190.0f, 0, 0, 1, 0, 0};
    blank_peak = blank_area = blank_mean = 0.0f;
    work_value = NO_VALUE_F;
    blank_value = 0.0f;
    conc_result = NO_VALUE_F;
}

// ---------------------------------------------------------------------------
// system.cfg
// ---------------------------------------------------------------------------

namespace {

// The longest system.cfg that is read; twenty numbers take far less.
constexpr size_t CFG_MAX_BYTES = 4096;

// One "%d" of fscanf: blanks, then a decimal number; held to 16 bits.
bool scan_int(const char** p, int16_t* out) {
    const char* s = *p;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
    char* end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (end == s) return false;
    if (v < INT16_MIN) v = INT16_MIN;
    if (v > INT16_MAX) v = INT16_MAX;
    *out = (int16_t)v;
    *p = end;
    return true;
}

// One "%f": blanks, then a number.
bool scan_float(const char** p, float* out) {
    const char* s = *p;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
    char* end = nullptr;
    float v = strtof(s, &end);
    if (end == s) return false;
    *out = v;
    *p = end;
    return true;
}

}  // namespace

bool power_coef_valid(float v) { return std::isfinite(v) && v >= POWER_COEF_MIN && v < POWER_COEF_TOO_WIDE; }

void parse_system_cfg(const char* text) {
    int16_t* ints[20] = {&param[P_ELEMENT], &com_port, &button_3D, &mouse_flag, nullptr, &param[P_TUBE_CYCLES], &accept_delay,
                         &print_mode, &print_screen_bios, &kb_mode, &spectro_type, &ref_fixed, &page_lines,
                         &klv_variant, &param[P_LOG_METHOD], &param[P_KB_LOCK], &through_zero, &wash_cup, &dump_mag, nullptr};
    const char* p = text;
    for (int i = 0; i < 20; i++) {
        bool ok;
        if (i == 4)
            ok = scan_float(&p, &k_absorb);
        else if (i == 19)
            ok = scan_float(&p, &power_coef);
        else
            ok = scan_int(&p, ints[i]);
        if (!ok) break;
    }
    // The two coefficients: a value that is not a number, infinite or absurd
    // (a damaged file) takes its default, as the out-of-range words below do.
    if (!power_coef_valid(power_coef)) power_coef = 1.0f;
    if (!(k_absorb > 0.0f && k_absorb <= K_ABSORB_MAX)) k_absorb = 1.0f;
    // Values that index tables or choose the port are held to their ranges.
    if (param[P_ELEMENT] < 0 || param[P_ELEMENT] > NO_ELEMENT) param[P_ELEMENT] = NO_ELEMENT;
    if (com_port < 0 || com_port > 1) com_port = 0;
    if (klv_variant < 0 || klv_variant > 1) klv_variant = 0;
    if (wash_cup < 0 || wash_cup > 44) wash_cup = 0;
}

void read_system_cfg() {
    FILE* f = dos_fopen("system.cfg", "r");
    if (!f) {
        param[P_ELEMENT] = NO_ELEMENT;
        com_port = 0;
        k_absorb = 1.0f;
        return;
    }
    char text[CFG_MAX_BYTES + 1];
    size_t n = fread(text, 1, CFG_MAX_BYTES, f);
    text[n] = 0;
    fclose(f);
    parse_system_cfg(text);
}

std::string system_cfg_text() {
    char text[512];
    snprintf(text, sizeof text, "%d %d %d %d %f %d %d %d %d %d %d %d %d %d %d %d %d %d %d %f", param[P_ELEMENT],
             com_port, button_3D, mouse_flag, (double)k_absorb, param[P_TUBE_CYCLES], accept_delay, print_mode,
             print_screen_bios, kb_mode, spectro_type, ref_fixed, page_lines, klv_variant, param[P_LOG_METHOD],
             param[P_KB_LOCK], through_zero, wash_cup, dump_mag, (double)power_coef);
    return text;
}

bool write_system_cfg() {
    // Whole or not at all: the new text goes to a file beside it, which replaces
    // the old one only once it is written and synced.
    std::string target = dos_path("system.cfg");
    pc_replace r;
    FILE* f = pc_replace_open(&r, target.c_str(), 0644);
    bool ok = f != nullptr;
    int err = errno;
    if (ok) {
        ok = fputs(system_cfg_text().c_str(), f) >= 0;
        err = errno;
        if (ok) {
            ok = pc_replace_commit(&r);
            err = errno;
        } else {
            pc_replace_abort(&r);
        }
    }
    if (ok) return true;
    const char* why = err ? strerror(err) : "write error";
    fprintf(stderr, "korvan5: cannot write %s: %s\n", target.c_str(), why);
    // The box only when the analyst is there to answer it: not on the way out
    // after a close or a signal, whose keys cannot acknowledge it.
    if (pc_end_requested() == 0) {
        char text[75];
        snprintf(text, sizeof text, "Не могу записать system.cfg: %s", why);
        message_box(text, 1, button_list);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Per-key records
// ---------------------------------------------------------------------------

namespace {

// Opens a table in the first free work area; gives back the caller's area.
int16_t open_in_free_area(const char* name) {
    int16_t caller = current_area();
    int16_t a = free_area();
    if (a < 0) fatal_exit("Нет свободной рабочей области!", 1);
    select_area(a);
    open_db(name);
    return caller;
}

void close_and_return(int16_t caller) {
    close_db();
    select_area(caller);
}

// Moves to the first record whose field 1 is key; eof when there is none. A
// blank key field (a record whose key never reached the file) holds no key,
// though it reads as 0.
void find_key(int32_t key) {
    db_record rec;
    for (go_top(); !eof(); skip(1)) {
        rec.read();
        int16_t k = 0;
        rec.getN(1, &k);
        if (!rec.blank(1) && (int32_t)k == key) return;
    }
}

// Records are written whole, so that a stop leaves the old record or the new
// one, never a mix, nor a new record without its key. After a look-up: the
// record found as it stands, or at eof a new one with key in field 1.
db_record found_or_new(int16_t key) {
    db_record rec;
    if (eof())
        rec.putN(1, key);
    else
        rec.read();
    return rec;
}

// Writes the record over the one found, or appends it when the look-up found none.
void store(const db_record& rec) {
    if (eof())
        append_record(rec);
    else
        write_record(rec);
}

int16_t in_range(int16_t v, int16_t lo, int16_t hi, int16_t dflt) { return v < lo || v > hi ? dflt : v; }

// The param words of fields 2..15, in field order.
const int param_word[14] = {12, 9, 10, 11, 8, 13, 14, 15, 16, 6, 1, 7, 19, 18};

}  // namespace

void load_param(int16_t key) {
    int16_t caller = open_in_free_area("param.dtk");
    find_key(key);
    if (!eof()) {
        // Accepted range and replacement of each field 2..15.
        static const int16_t lo[14] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};
        static const int16_t hi[14] = {1, 2, 3, 2, 1, 99, 99, 50, 50, 1, 1, 1, 70, 4};
        static const int16_t dflt[14] = {0, 0, 0, 0, 0, 0, 5, 1, 1, 0, 0, 0, 70, 0};
        for (int i = 0; i < 14; i++) {
            int16_t v = 0;
            getN((int16_t)(i + 2), &v);
            param[param_word[i]] = in_range(v, lo[i], hi[i], dflt[i]);
        }
        float k = 0.0f;
        getF(16, &k);
        // An infinite coefficient would make every concentration infinite.
        k_conc = std::isfinite(k) && k >= 0.001f ? k : 1.0f;
    }
    close_and_return(caller);
}

void save_param(int16_t key) {
    int16_t caller = open_in_free_area("param.dtk");
    find_key(key);
    db_record rec = found_or_new(key);
    for (int i = 0; i < 14; i++) rec.putN((int16_t)(i + 2), param[param_word[i]]);
    rec.putF(16, k_conc);
    store(rec);
    close_and_return(caller);
}

void delete_param(int32_t key) {
    int16_t caller = open_in_free_area("param.dtk");
    find_key(key);
    if (!eof()) erase();
    close_and_return(caller);
}

namespace {

// uslov.dtk in work area 2; work area 1 is current afterwards.
void open_uslov() {
    select_area(2);
    close_db();
    open_db("uslov.dtk");
}

void close_uslov() {
    close_db();
    select_area(1);
}

}  // namespace

void load_uslov(int16_t key) {
    open_uslov();
    find_key(key);
    if (!eof()) {
        getN(2, &uslov.illumination);
        getN(3, &uslov.background);
        getN(4, &uslov.grating);
        getF(5, &uslov.wavelength);
        getF(6, &uslov.drum);
        getN(7, &uslov.lamp_type);
        getN(8, &uslov.lamp_current);
        getN(9, &uslov.signal);
        getN(10, &uslov.sensitivity);
        getN(11, &uslov.time_constant);
    }
    close_uslov();
}

void save_uslov(int16_t key) {
    open_uslov();
    find_key(key);
    db_record rec = found_or_new(key);
    rec.putN(2, uslov.illumination);
    rec.putN(3, uslov.background);
    rec.putN(4, uslov.grating);
    rec.putF(5, uslov.wavelength);
    rec.putF(6, uslov.drum);
    rec.putN(7, uslov.lamp_type);
    rec.putN(8, uslov.lamp_current);
    rec.putN(9, uslov.signal);
    rec.putN(10, uslov.sensitivity);
    rec.putN(11, uslov.time_constant);
    store(rec);
    close_uslov();
}

void delete_uslov(int16_t key) {
    int16_t caller = open_in_free_area("uslov.dtk");
    find_key(key);
    if (!eof()) erase();
    close_and_return(caller);
}

// ---------------------------------------------------------------------------
// Atomizer program copies
// ---------------------------------------------------------------------------

namespace {
void atz_name(int16_t key, char* name, size_t size) { snprintf(name, size, "%d%s", key, ".atz"); }
}  // namespace

void restore_atz(int16_t key) {
    char name[16];
    atz_name(key, name, sizeof name);
    if (file_exists(name)) copy_file(name, "atomizat.dtk");
}

void save_atz(int16_t key) {
    char name[16];
    atz_name(key, name, sizeof name);
    copy_file("atomizat.dtk", name);
}

// ---------------------------------------------------------------------------
// Single measurements
// ---------------------------------------------------------------------------

namespace {

// Curve points that a record can carry and the buffer can give or take.
int16_t points_cap() {
    int32_t cap = graph_buffer ? graph_buffer_len : 0;
    if (cap > GRAFIC_MAX_POINTS) cap = GRAFIC_MAX_POINTS;
    return (int16_t)(cap > 0 ? cap : 0);
}

// A record without its row id or number is no measurement of row 0.
void find_measurement(int16_t row_id, int16_t number) {
    db_record rec;
    for (go_top(); !eof(); skip(1)) {
        rec.read();
        if (rec.blank(1) || rec.blank(2)) continue;
        int16_t r = 0, m = 0;
        rec.getN(1, &r);
        rec.getN(2, &m);
        if (r == row_id && m == number) return;
    }
}

}  // namespace

void save_grafic(int16_t row_id, int16_t number, int16_t points, float peak, float mean, float area) {
    int16_t n = points;
    if (n > GRAFIC_MAX_POINTS) n = GRAFIC_MAX_POINTS;
    if (n > points_cap()) n = points_cap();
    if (n < 0) n = 0;
    int16_t caller = open_in_free_area("grafic.dtk");
    find_measurement(row_id, number);
    db_record rec = found_or_new(row_id);
    rec.putN(2, number);
    rec.putN(3, param[P_TIME]);
    rec.putN(4, n);
    rec.putF(5, peak);
    rec.putF(6, area);
    rec.putF(7, mean);
    rec.putF(8, blank_peak);
    rec.putF(9, blank_area);
    rec.putF(10, blank_mean);
    for (int i = 0; i < n; i++) rec.putF((int16_t)(11 + i), graph_buffer[i]);
    store(rec);
    close_and_return(caller);
}

void load_grafic(int16_t row_id, int16_t number) {
    int16_t caller = open_in_free_area("grafic.dtk");
    find_measurement(row_id, number);
    if (eof()) {
        param[P_CURVE_POINTS] = -1;
        work_value = NO_VALUE_F;
    } else {
        int16_t n = 0;
        getN(3, &param[P_TIME]);
        getN(4, &n);
        // A damaged point count never reaches past the buffer.
        if (n < 0) n = 0;
        if (n > points_cap()) n = points_cap();
        param[P_CURVE_POINTS] = n;
        // The quantity of the processing: peak, area or mean; the mean of
        // multiple recordings is a mean too.
        int q = param[P_PROCESSING] >= 0 && param[P_PROCESSING] <= 2 ? param[P_PROCESSING] : 2;
        getF((int16_t)(5 + q), &work_value);
        getF((int16_t)(8 + q), &blank_value);
        for (int i = 0; i < n; i++) getF((int16_t)(11 + i), &graph_buffer[i]);
    }
    close_and_return(caller);
}

namespace {
int same_row(void* ctx) {
    int16_t r = 0;
    getN(1, &r);
    return r == *(int16_t*)ctx;
}
}  // namespace

void delete_grafic(int16_t row_id) {
    int16_t caller = open_in_free_area("grafic.dtk");
    erase_where(same_row, &row_id);
    close_and_return(caller);
}
