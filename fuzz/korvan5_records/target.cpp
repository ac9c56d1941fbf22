// Fuzz target: any bytes as the records of param.dtk, uslov.dtk or grafic.dtk
// behind a sound header (the engine's own checks have their target): the
// records are the bytes, blank-filled to a whole record. Byte 0 picks the table
// (bits 0-1: param, uslov, grafic, grafic in the stored-graph viewer) and the
// key or row id (bits 2-5); byte 1 the measurement number (bits 0-3) and the
// processing (bits 4-5). A record read must give only values the program can
// use: the method's words in their ranges, a finite coefficient, a curve no
// longer than the buffer and drawn inside its graph; what is read and saved
// back must read the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/data_dir.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "db.h"
#include "db_internal.h"
#include "db_ui.h"
#include "machine.h"
#include "measure/run_graph.h"
#include "scratch.h"

namespace {

// A table of the catalogue with the given bytes as its records.
void put_table(const char* name, const uint8_t* data, size_t size) {
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS + 1];
    int16_t n = work_table_codes(work_table_number(name), codes, ptrs);
    std::remove(name);
    create_db(name, n, ptrs);
    std::string file = fuzz::slurp(name);
    select_area(19);
    open_db(name);
    size_t L = (size_t)rec_length();
    close_db();
    size_t count = (size + L - 1) / L;
    if (count == 0) count = 1;
    std::string records(count * L, ' ');
    memcpy(records.data(), data, size);
    char head[DB_HEADER + 1];
    db_format_header(head, (int32_t)count, (int32_t)L, n);
    file.replace(0, DB_HEADER, head, DB_HEADER);
    fuzz::put_file(name, file + records);
}

struct param_range {
    int word, lo, hi;
};
const param_range ranges[] = {{12, 0, 1}, {9, 0, 2},  {10, 0, 3}, {11, 0, 2}, {8, 0, 1},  {13, 0, 99}, {14, 1, 99},
                              {15, 1, 50}, {16, 1, 50}, {6, 0, 1},  {1, 0, 1},  {7, 0, 1},  {19, 0, 70}, {18, 0, 4}};

bool same_float(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void check_param(int16_t key) {
    load_param(key);
    for (const param_range& r : ranges)
        if (param[r.word] < r.lo || param[r.word] > r.hi) std::abort();
    if (!std::isfinite(k_conc) || k_conc < 0.001f) std::abort();
    int16_t words[PARAM_WORDS];
    memcpy(words, param, sizeof words);
    float k = k_conc;
    save_param(key);
    for (const param_range& r : ranges) param[r.word] = -1;
    load_param(key);
    if (memcmp(words, param, sizeof words) != 0 || k != k_conc) std::abort();
}

void check_uslov(int16_t key) {
    load_uslov(key);
    const uslov_record read = uslov;
    save_uslov(key);
    uslov = uslov_record{-1, -1, -1, -1.0f, -1.0f, -1, -1, -1, -1, -1};
    load_uslov(key);
    const uslov_record& u = uslov;
    if (u.illumination != read.illumination || u.background != read.background || u.grating != read.grating ||
        !same_float(u.wavelength, read.wavelength) || !same_float(u.drum, read.drum) || u.lamp_type != read.lamp_type ||
        u.lamp_current != read.lamp_current || u.signal != read.signal || u.sensitivity != read.sensitivity ||
        u.time_constant != read.time_constant)
        std::abort();
}

void check_grafic(int16_t row, int16_t number, bool viewer) {
    for (int i = 0; i < graph_buffer_len; i++) graph_buffer[i] = 12345.0f;
    if (viewer) {
        page_first_rec = 1;
        show_run_graph(row == 0 ? 14 : (int16_t)(row - 1));
    } else {
        load_grafic(row, number);
        // The graph keeps to its rows 6-18: the rows above it stay as they were.
        for (int y = 0; y < 5 * char_h; y += 2)
            for (int x = 0; x < 48 * char_w; x += 2) putpixel(x, y, 0);
        draw_run_graph();
        for (int y = 0; y < 5 * char_h; y += 2)
            for (int x = 0; x < 48 * char_w; x += 2)
                if (getpixel(x, y) != 0) std::abort();
    }
    int n = graph_points;
    if (n < -1 || n > graph_buffer_len || n > GRAFIC_MAX_POINTS) std::abort();
    for (int i = n < 0 ? 0 : n; i < graph_buffer_len; i++)
        if (graph_buffer[i] != 12345.0f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string dir = fuzz::scratch("records");
    fuzz::in_dir here(dir);
    int table = data[0] & 3;
    int16_t key = (int16_t)((data[0] >> 2) & 15);
    int16_t number = (int16_t)(data[1] & 15);
    // The viewer: the measurement's number, then Up, F2 and Esc on its screen.
    std::string script = "text " + std::to_string(number + 1) + "\nkey Enter\nkey Up\nkey F2\nkey Down\nkey Esc\n";
    fuzz::put_file(dir + "/keys.txt", script);
    setenv("KORVAN_LPT1", "/dev/null", 1);
    db_reset_for_tests();
    try {
        fuzz::start_machine(dir + "/keys.txt");
        set_db_hooks();
        reset_settings();
        param[P_PROCESSING] = (int16_t)((data[1] >> 4) & 3);
        emulation = EMU_NONE;
        page_lines = 0;
        graph_buffer_len = char_w * 30;
        graph_buffer = static_cast<float*>(calloc((size_t)graph_buffer_len, sizeof(float)));
        const char* name = table == 0 ? "param.dtk" : table == 1 ? "uslov.dtk" : "grafic.dtk";
        put_table(name, data + 2, size - 2);
        if (table == 0) check_param(key);
        if (table == 1) check_uslov(key);
        if (table >= 2) check_grafic(key, number, table == 3);
    } catch (const pc_exit_exception&) {
    }
    free(graph_buffer);
    graph_buffer = nullptr;
    db_reset_for_tests();
    fuzz::stop_machine();
    return 0;
}
