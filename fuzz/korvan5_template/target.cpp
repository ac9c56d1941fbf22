// Fuzz target: any bytes as a protocol template (forma.dat or forma1.dat),
// read by the template editor and edited with a few keys and clicks. Byte 0
// picks the kind (bit 0) and the answer to the save question (bit 1); byte 1
// counts the editor's keys (bits 0-5), one byte each from byte 2 (a click takes
// two more, its column and row); the rest is the template. The lines read must
// be 80 characters without control characters; a template saved must be at
// most 23 lines of at most 80 characters, CR LF each, and read and saved again
// must give the same file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "machine.h"
#include "records/template.h"
#include "scratch.h"

namespace {

const char* const editor_keys[24] = {"key Down",  "key Up",    "key Left", "key Right", "key Home", "key End",
                                     "key PgUp",  "key PgDn",  "key Ins",  "key Del",   "key Backspace", "key Enter",
                                     "key F2",    "key F3",    "key F4",   "key F8",    "key a",    "key @",
                                     "key ~",     "key Tab",   "text Ж",   "text  ",    "key Ctrl-b", "key F9"};

using lines_t = char[TEMPLATE_LINES][TEMPLATE_WIDTH + 1];

void check_lines(const lines_t& lines) {
    for (const auto& l : lines) {
        if (l[TEMPLATE_WIDTH] != 0) std::abort();
        for (int c = 0; c < TEMPLATE_WIDTH; c++)
            if ((unsigned char)l[c] < 32) std::abort();
    }
}

// A file the editor wrote: its lines, CR LF each, none longer than 80.
void check_saved(const std::string& file) {
    int lines = 0;
    size_t at = 0;
    while (at < file.size()) {
        size_t end = file.find("\r\n", at);
        if (end == std::string::npos || end - at > TEMPLATE_WIDTH) std::abort();
        if (end > at && file[end - 1] == ' ') std::abort();
        lines++;
        at = end + 2;
    }
    if (lines > TEMPLATE_LINES) std::abort();
}

// The cell size of the graphics mode the editor runs in.
int cell_w, cell_h;
void find_cell() {
    if (cell_h) return;
    fuzz::start_machine("");
    cell_w = char_w, cell_h = char_h;
    fuzz::stop_machine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string dir = fuzz::scratch("template");
    fuzz::in_dir here(dir);
    find_cell();
    int kind = (data[0] & 1) + 1;
    const char* file = template_file(kind);
    std::string script;
    size_t used = 2;
    for (int i = 0; i < (data[1] & 63) && used < size; i++) {
        uint8_t k = data[used++];
        if (k % 26 < 24) {
            script += std::string(editor_keys[k % 26]) + "\n";
        } else if (used + 1 < size) {
            // A left click on a cell of the screen (with row 25's labels).
            int col = data[used++] % 81 + 1, row = data[used++] % 26 + 1;
            std::string at = std::to_string((col - 1) * cell_w + cell_w / 2) + " " + std::to_string((row - 1) * cell_h + cell_h / 2);
            script += "mouse " + at + " 1\nwait 10\nmouse " + at + " 0\n";
        }
    }
    // Esc leaves; the save question is answered "Нет" or "Да ". Again, for a
    // help window or a box that took the first keys.
    for (int i = 0; i < 4; i++) script += data[0] & 2 ? "key Esc\nkey Down\nkey Enter\n" : "key Esc\nkey Enter\n";
    fuzz::put_file(dir + "/keys.txt", script);
    std::string bytes(reinterpret_cast<const char*>(data + used), size - used);
    fuzz::put_file(dir + "/" + file, bytes);

    static lines_t lines;
    load_template(file, lines);
    check_lines(lines);
    try {
        fuzz::start_machine(dir + "/keys.txt");
        mouse_flag = 1;
        forma_edit(kind);
        std::string saved = fuzz::slurp(dir + "/" + file);
        if (saved != bytes) {
            check_saved(saved);
            // Saved once more from what it reads as, twice: the same file.
            load_template(file, lines);
            save_template(file, lines);
            std::string again = fuzz::slurp(dir + "/" + file);
            load_template(file, lines);
            save_template(file, lines);
            if (fuzz::slurp(dir + "/" + file) != again) std::abort();
        }
    } catch (const pc_exit_exception&) {
    }
    fuzz::stop_machine();
    mouse_flag = 0;
    std::remove((dir + "/" + file).c_str());
    return 0;
}
