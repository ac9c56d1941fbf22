// Fuzz target: any bytes as a report shown in the text viewer. Byte 0 picks the
// screen (bits 0-1: text mode, or graphics on a vga, ega or cga adapter) and
// the viewer's rows for the steps (bits 2-3); byte 1 counts the viewer's keys
// (bits 0-5), one byte each from byte 2 (a click takes two more, its place);
// the rest is the file. The page and line steps are first run over the bytes
// themselves, which must keep the position inside the text and move it on;
// then the file is shown and paged with the keys, printed, and left with Esc,
// after which the cell height is the normal one again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "machine.h"
#include "records/viewer.h"
#include "scratch.h"

namespace {

const char* const viewer_keys[12] = {"key Down", "key Up",   "key PgDn", "key PgUp", "key Left", "key Right",
                                     "key Home", "key F2",   "key End",  "key a",    "key PgDn", "key Right"};
const char* const adapters[4] = {"vga", "vga", "ega", "cga"};

void start(const std::string& script_path, int screen) {
    setenv("KORVAN_ADAPTER", adapters[screen], 1);
    setenv("KORVAN_LPT1", "/dev/null", 1);
    fuzz::start_machine(script_path, screen != 0);
}

void stop() {
    fuzz::stop_machine();
    mouse_flag = 0;
}

// The steps over the bytes as they stand, in a block of their exact size.
void steps(const uint8_t* data, size_t size, int rows) {
    int32_t length = (int32_t)size;
    char* text = static_cast<char*>(malloc(size ? size : 1));
    if (size) memcpy(text, data, size);
    const int moves[] = {-rows, 3 - 2 * rows, 2 - rows, 1 - rows, 1, -1, 0};
    for (int32_t from : {(int32_t)0, length / 3, length / 2, length}) {
        for (int n : moves) {
            int32_t p = from;
            text_skip_lines(&p, n, length, text);
            if (p < 0 || p > length) std::abort();
            if (n < 0 && p > from) std::abort();
            if (n > 0 && p < from) std::abort();
            for (int offset : {0, 3, 200}) {
                int32_t q = p;
                text_page(text, &q, length, offset);
                if (q < p || q > length || (q == p && p < length)) std::abort();
            }
        }
    }
    free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string dir = fuzz::scratch("viewer");
    fuzz::in_dir here(dir);
    int screen = data[0] & 3;
    std::string script;
    size_t used = 2;
    for (int i = 0; i < (data[1] & 63) && used < size; i++) {
        uint8_t k = data[used++];
        if (k % 16 < 12) {
            script += std::string(viewer_keys[k % 16]) + "\n";
        } else if (used + 1 < size) {
            // A left click, held for a moment, at a place of the screen.
            std::string at = std::to_string(data[used] * 640 / 256) + " " + std::to_string(data[used + 1] * 480 / 256);
            used += 2;
            script += "mouse " + at + " 1\nwait 10\nmouse " + at + " 0\nwait 10\n";
        }
    }
    fuzz::put_file(dir + "/keys.txt", script);
    fuzz::put_file(dir + "/report.txt", data + used, size - used);
    // The steps on the text screen (the pages of graphics draw the same lines,
    // only slower), with the row counts of the four screens.
    static const int rows_of[4] = {25, 43, 59, 24};
    start("", 0);
    steps(data + used, size - used, rows_of[(data[0] >> 2) & 3]);
    stop();
    try {
        start(dir + "/keys.txt", screen);
        mouse_flag = 1;
        // No sheet question while F2 prints: the keys are the viewer's.
        page_lines = 0;
        int16_t normal = char_h;
        view_file("report.txt", "Отчет");
        if (char_h != normal) std::abort();
    } catch (const pc_exit_exception&) {
    }
    stop();
    return 0;
}
