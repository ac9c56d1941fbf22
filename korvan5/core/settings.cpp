// KORVAN5's settings file and per-key records.
#include "core/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/heating.h"
#include "core/state.h"
#include "core/tables/areas.h"
#include "core/tables/keyed.h"
#include "db.h"
#include "pc.h"
#include "toolkit.h"

// The method's words at their compiled values (the settings file and the
// element's record load over them); 0 in the numbers that hold no word.
int16_t param[PARAM_WORDS] = {0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 1, 1, 1, 0, 1, 70, 1, 0};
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
float blank_value = 0.0f;
int32_t graph_buffer_len = 0;

void reset_settings() {
    static const int16_t compiled[PARAM_WORDS] = {0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 1, 1, 1, 0, 1, 70, 1, 0};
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
    blank_value = 0.0f;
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
    int16_t* ints[20] = {&param[P_ELEMENT], &com_port, &button_3D, &mouse_flag, nullptr, &tube_cycles, &accept_delay,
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
             com_port, button_3D, mouse_flag, (double)k_absorb, tube_cycles, accept_delay, print_mode,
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

int16_t in_range(int16_t v, int16_t lo, int16_t hi, int16_t dflt) { return v < lo || v > hi ? dflt : v; }

// The words of param.dtk's fields PARAM_METHOD..PARAM_RANGE, in field order,
// with the range a stored word is taken in and the word that replaces it.
struct stored_word {
    int word;
    int16_t lo, hi, dflt;
};
const stored_word stored_words[PARAM_RANGE - PARAM_KEY] = {
    {P_METHOD, 0, 1, 0},    {P_QUANTITY, 0, 2, 0},  {P_PROCESSING, 0, 3, 0}, {P_CALIBRATION, 0, 2, 0},
    {P_UNITS, 0, 1, 0},     {P_DELAY, 0, 99, 0},    {P_TIME, 1, 99, 5},      {P_SMOOTHING, 1, 50, 1},
    {P_MEDIAN, 1, 50, 1},   {P_ATOMIZER, 0, 1, 0},  {P_GRAPH, 0, 1, 0},      {P_DOSING, 0, 1, 0},
    {P_ELEMENT, 0, 70, 70}, {P_RANGE, 0, 4, 0},
};

}  // namespace

void load_param(int16_t key) {
    table_scope t(PARAM_FILE);
    find_key(key);
    if (eof()) return;
    db_record rec;
    rec.read();
    const param_row r = param_read(rec);
    for (int i = 0; i < PARAM_RANGE - PARAM_KEY; i++) {
        const stored_word& w = stored_words[i];
        param[w.word] = in_range(r.word[i], w.lo, w.hi, w.dflt);
    }
    // An infinite coefficient would make every concentration infinite.
    k_conc = std::isfinite(r.k_conc) && r.k_conc >= 0.001f ? r.k_conc : 1.0f;
}

void save_param(int16_t key) {
    table_scope t(PARAM_FILE);
    find_key(key);
    db_record rec = found_or_new(key);
    param_row r;
    for (int i = 0; i < PARAM_RANGE - PARAM_KEY; i++) r.word[i] = param[stored_words[i].word];
    r.k_conc = k_conc;
    param_put(rec, r);
    store_found(rec);
}

void delete_param(int32_t key) {
    table_scope t(PARAM_FILE);
    find_key(key);
    if (!eof()) erase();
}

void load_uslov(int16_t key) {
    table_scope t(USLOV_FILE, AREA_SCREEN);
    find_key(key);
    if (eof()) return;
    db_record rec;
    rec.read();
    uslov = uslov_read(rec);
}

void save_uslov(int16_t key) {
    table_scope t(USLOV_FILE, AREA_SCREEN);
    find_key(key);
    db_record rec = found_or_new(key);
    uslov_put(rec, uslov);
    store_found(rec);
}

void delete_uslov(int16_t key) {
    table_scope t(USLOV_FILE);
    find_key(key);
    if (!eof()) erase();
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

}  // namespace

void save_grafic(int16_t row_id, int16_t number, int16_t points, float peak, float mean, float area) {
    int16_t n = points;
    if (n > GRAFIC_MAX_POINTS) n = GRAFIC_MAX_POINTS;
    if (n > points_cap()) n = points_cap();
    if (n < 0) n = 0;
    grafic_table t;
    grafic_find(row_id, number);
    db_record rec = found_or_new(row_id);
    grafic_put(rec, {row_id, number, param[P_TIME], n, peak, area, mean, blank_peak, blank_area, blank_mean},
               graph_buffer);
    store_found(rec);
}

float load_grafic(int16_t row_id, int16_t number) {
    grafic_table t;
    grafic_find(row_id, number);
    if (eof()) {
        graph_points = -1;
        return NO_VALUE_F;
    }
    int16_t n = 0;
    getN(GRAFIC_TIME, &param[P_TIME]);
    getN(GRAFIC_POINTS, &n);
    // A damaged point count never reaches past the buffer.
    if (n < 0) n = 0;
    if (n > points_cap()) n = points_cap();
    graph_points = n;
    float value = NO_VALUE_F;
    getF(grafic_value_field(param[P_PROCESSING]), &value);
    getF(grafic_blank_field(param[P_PROCESSING]), &blank_value);
    for (int i = 0; i < n; i++) getF((int16_t)(GRAFIC_CURVE + i), &graph_buffer[i]);
    return value;
}

namespace {
int same_row(void* ctx) { return grafic_row_id() == *(int16_t*)ctx; }
}  // namespace

void delete_grafic(int16_t row_id) {
    grafic_table t;
    erase_where(same_row, &row_id);
}
