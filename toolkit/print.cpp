// Printer output and output choice.
#include "print.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "boxes.h"
#include "colors.h"
#include "fields.h"
#include "files.h"
#include "keys.h"
#include "messages.h"
#include "screen.h"

// Sends report lines to the printer on LPT1, to a file or to a preview file, and copies screen
// areas to paper as bit images. A caller gets a stream and a mode from select_output, which also
// readies the printer codes, and passes both to print_line for its lines. Printer output goes byte
// by byte through send_byte, which waits in printer_ready, while file output goes through stdio.
// When the user gives up waiting, printer_ok drops to 0 and print_line skips the printer until
// select_output, a hard copy or a ready printer sets it back to 1.
int16_t print_mode = 0;
int16_t print_screen_bios = 0;
int16_t dump_mag = 1;
int16_t page_lines = 65;
int16_t page_line = 0;
int16_t printer_ok = 1;
char graph_prefix[15] = "\x1bL";
int16_t band_verticals = 0;

namespace {

constexpr uint8_t PRINTER_READY = 0x90;
const char* const DEFAULT_PREFIX = "\x1bL";  // 120 dots per inch

ssize_t stream_write(void*, const char* buf, size_t n) {
    size_t k = printer_write(buf, n);
    return k > 0 || n == 0 ? (ssize_t)k : -1;
}

// One byte to LPT1 once the printer is ready; false when the user gave up.
bool send_byte(uint8_t b) {
    // Readiness is asked again before each attempt, so a byte the printer did not take is retried
    // rather than lost, and the loop ends by success or by the user giving up.
    for (;;) {
        if (!printer_ready()) return false;
        if (printer_write(&b, 1) == 1) return true;
    }
}

// Stops at the first byte that fails. The length is explicit because bit-image data and column
// counts may hold zero bytes.
bool send_bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++)
        if (!send_byte(p[i])) return false;
    return true;
}

bool send_text(const char* s) { return send_bytes(s, strlen(s)); }

// One band of bit-image columns: the prefix, the column count, 8 bytes a glyph.
bool send_band(const char* text, size_t len) {
    unsigned n = (unsigned)(8 * len);
    // The column count goes low byte first: 80 characters make 640 columns, sent as 128 and 2 (2 *
    // 256 + 128).
    uint8_t count[2] = {(uint8_t)(n % 256), (uint8_t)((n / 256) & 0xFF)};
    if (!send_text(graph_prefix) || !send_bytes(count, 2)) return false;
    for (size_t i = 0; i < len; i++)
        if (!send_bytes(font_8x8 + (uint8_t)text[i] * 8, 8)) return false;
    return true;
}

// The box-drawing character a text character leaves in the gap below its band:
// a double or single vertical stroke, or a blank.
char vertical_of(uint8_t c) {
    // A code is listed when its stroke runs downward. Bottom corners such as 200 and 188 have
    // nothing to continue and fall through to the blank.
    static const uint8_t doubles[] = {186, 206, 185, 204, 203, 201, 187, 215, 182, 199, 210, 214, 183};
    static const uint8_t singles[] = {179, 197, 180, 195, 194, 218, 191, 216, 181, 198, 209, 213, 184};
    for (uint8_t d : doubles)
        if (c == d) return (char)186;
    for (uint8_t s : singles)
        if (c == s) return (char)179;
    return ' ';
}

// With n = 0 no colour matches, so a hard copy then comes out blank.
bool in_colours(int c, const int16_t* colours, int n) {
    for (int i = 0; i < n; i++)
        if (colours[i] == c) return true;
    return false;
}

}  // namespace

int read_print_codes(const char* name, int flags[8], char recs[8][15]) {
    // The blank defaults are set before the file is opened, so a missing file leaves usable arrays
    // behind.
    for (int i = 0; i < 8; i++) {
        flags[i] = 0;
        memset(recs[i], ' ', 14);
        recs[i][14] = 0;
    }
    FILE* f = dos_fopen(name, "r");
    if (!f) return 0;
    int result = 1;
    for (int i = 0; i < 8 && result > 0; i++)
        if (fscanf(f, "%d", &flags[i]) != 1) result = -1;
    if (result > 0) {
        // Reading a number stops in front of the blank that follows it. Without this step each
        // record would be read one byte early.
        fgetc(f);  // the blank after the last flag
        for (int i = 0; i < 8; i++) {
            if (fread(recs[i], 1, 15, f) != 15) {
                result = -1;
                break;
            }
            recs[i][14] = 0;
        }
    }
    fclose(f);
    // Damage may show up halfway through, so the entries already read are wiped and the caller
    // never sees a mix of old and blank ones.
    if (result < 0)
        for (int i = 0; i < 8; i++) {
            flags[i] = 0;
            memset(recs[i], ' ', 14);
            recs[i][14] = 0;
        }
    return result;
}

int write_print_codes(const char* name, const int flags[8], const char recs[8][15]) {
    std::string bytes;
    for (int i = 0; i < 8; i++) bytes += std::to_string(flags[i]) + " ";
    for (int i = 0; i < 8; i++) {
        // The length of 14 is given so that zero bytes inside a code are kept. Flags and
        // separators must match what read_print_codes expects: 16 bytes for one-digit flags, then
        // 8 * 15 = 120 bytes of records.
        bytes.append(recs[i], 14);
        bytes += '\0';
    }
    return write_file_whole(name, bytes.data(), bytes.size());
}

// Creates the stream on first use and returns the same pointer afterwards, which lets print_line
// recognise the printer by comparing pointers.
FILE* printer_stream() {
    static FILE* stream = nullptr;
    if (!stream) {
        cookie_io_functions_t io = {};
        io.write = stream_write;
        stream = fopencookie(nullptr, "w", io);
        // Unbuffered, so bytes written through the stream keep their order with those sent
        // directly by send_byte.
        if (stream) setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

// Polls until the printer reports ready or the time runs out. The first wait is 50 ticks, about
// 2.7 seconds at 18.2 ticks a second, and a retry gives 19 more, about one second. Once printer_ok
// is 0 a timeout returns without asking again.
int printer_ready() {
    uint32_t limit = bios_ticks() + 50;
    for (;;) {
        if (bios_printer_status(0) == PRINTER_READY) {
            printer_ok = 1;
            return 1;
        }
        if (bios_ticks() > limit) {
            if (!printer_ok) return 0;
            if (message_box("Нет готовности принтера! Повторить запрос?", 2, button_list + 1) == 1) {
                printer_ok = 0;
                return 0;
            }
            limit = bios_ticks() + 19;
        }
        delay(20);
    }
}

void printer_init_text() {
    int flags[8];
    char recs[8][15];
    int r = read_print_codes("print.cft", flags, recs);
    if (r < 0) message_time("Испорчен файл PRINT.CFT");
    if (r <= 0) return;
    // The printer driver: its command line split on blanks, no shell; its output
    // goes to /dev/null.
    if (flags[7]) dos_run_command(recs[7]);
    for (int i = 0; i < 7; i++) {
        if (!flags[i]) continue;
        for (int j = 0; j < 14; j++)
            if (recs[i][j] != ' ' && !send_byte((uint8_t)recs[i][j])) {
                printer_flush();
                return;
            }
    }
    printer_flush();
}

void printer_init_graph() {
    // No band has been printed yet, so the first line must not take the half feed meant for a line
    // with strokes beneath it.
    band_verticals = 0;
    snprintf(graph_prefix, sizeof graph_prefix, "%s", DEFAULT_PREFIX);
    int flags[8];
    char recs[8][15];
    int r = read_print_codes("print.cfg", flags, recs);
    if (r < 0) message_time("Испорчен файл PRINT.CFG");
    if (r <= 0) return;
    for (int i = 0; i < 8; i++) {
        if (!flags[i]) continue;
        memcpy(graph_prefix, recs[i], 15);
        graph_prefix[14] = 0;
        // Only trailing blanks are cut, unlike in the text codes, so a blank inside the command
        // survives. The first marked record wins; with none marked the default prefix stays.
        for (int j = (int)strlen(graph_prefix) - 1; j >= 0 && graph_prefix[j] == ' '; j--) graph_prefix[j] = 0;
        return;
    }
}

void print_line_graph(const char* text) {
    if (!printer_ready()) return;
    bool had_verticals = band_verticals != 0;
    band_verticals = 0;
    // The feed comes before the band, so it depends on the previous line: 17 units if its strokes
    // already used up the first half of the gap, else 35 in one go. The literals are split because
    // "\x1b3" would be read as a single hex escape.
    if (had_verticals ? !send_text("\x1b" "3\x11\n") : !send_text("     \x1b" "3\x23\n")) return;
    size_t len = strlen(text);
    if (!send_band(text, len)) return;
    // The strokes of frames and tables carried on through the gap below the band.
    std::string verticals(len, ' ');
    bool any = false;
    for (size_t i = 0; i < len; i++) {
        verticals[i] = vertical_of((uint8_t)text[i]);
        any = any || verticals[i] != ' ';
    }
    if (!any) return;
    // Tells the next call that half of the gap is already fed; the strokes go into that half as a
    // band of their own.
    band_verticals = 1;
    if (send_text("\x1b" "3\x11\n")) send_band(verticals.c_str(), len);
}

void print_line(int mode, FILE* stream, const char* text) {
    if (!stream) return;
    bool to_printer = stream == printer_stream();
    if (page_lines != 0 && to_printer) {
        page_line++;
        if (page_line > page_lines) {
            page_line = 1;  // the line about to be printed starts the new sheet
            if (printer_ok) message_box("Вставьте новый лист бумаги!", 1, button_list);
        }
    }
    if (mode == 1) {
        // Mode 1 prints on the printer whatever the stream is. Testing printer_ok first spares a
        // new wait for every line after the user gave up.
        if (printer_ok) print_line_graph(text);
        printer_flush();
        return;
    }
    if (to_printer) {
        if (!printer_ok) return;
        bool whole = true;
        for (const char* p = text; *p && whole; p++) whole = send_byte((uint8_t)*p);
        // The new line of the DOS printer stream: CR LF.
        if (whole && printer_ready()) send_text("\r\n");
        printer_flush();
        return;
    }
    // Written through at once, so that a full disk is reported at the line it hit.
    bool failed_before = ferror(stream) != 0;
    fprintf(stream, "%s\n", text);
    fflush(stream);
    if (!failed_before && ferror(stream)) message_time("Сбой записи");
}

// Prints the area in bands of 8 dots height, each a row of column bytes from left to right. It
// asks for readiness once at the start without waiting, and a successful test also cancels an
// earlier give-up.
void print_screen_area(int x1, int y1, int x2, int y2, const int16_t* colours, int n) {
    if (bios_printer_status(0) != PRINTER_READY) {
        message_box("Нет готовности принтера", 1, button_list);
        return;
    }
    printer_ok = 1;
    if (print_screen_bios) {
        // The whole screen, inked by the same colours.
        x1 = 0, y1 = 0, x2 = getmaxx(), y2 = getmaxy();
    }
    if (x2 < x1 || y2 < y1) return;
    // A magnification other than 2 or 4 counts as 1. A band then covers 8, 4 or 2 pixel rows,
    // since 8 dots are shared among m dots a pixel.
    int m = dump_mag == 2 || dump_mag == 4 ? dump_mag : 1;
    int rows = 8 / m;  // pixel rows per band
    unsigned w = (unsigned)(x2 - x1 + 1) * (unsigned)m;
    // A feed of 24/216 inch equals 8 dots at 72 to the inch, so the bands join without a gap. The
    // width is in dots: 640 pixels at m = 2 give 1280, sent as 0 and 5.
    const uint8_t head[] = {0x1B, '3', 24, '\n', 0x1B, 'L', (uint8_t)(w % 256), (uint8_t)((w / 256) & 0xFF)};
    for (int y = y1; y <= y2; y += rows) {
        if (!printer_ready() || !send_bytes(head, sizeof head)) break;
        bool stopped = false;
        for (int x = x1; x <= x2 && !stopped; x++) {
            uint8_t byte = 0;
            for (int k = 0; k < rows; k++) {
                int row = y + rows - 1 - k;  // the band's bottom row drives the lowest pins
                // Each pixel fills m neighbouring bits: at m = 2, k = 1 sets 3 << 2 = 0x0C. Rows
                // past y2 stay white when the last band is incomplete.
                if (row <= y2 && in_colours(getpixel(x, row), colours, n)) byte |= (uint8_t)(((1 << m) - 1) << (m * k));
            }
            // Repeating the byte m times widens the pixel to match its height.
            for (int r = 0; r < m && !stopped; r++) stopped = !send_byte(byte);
        }
        if (stopped) break;
    }
    printer_flush();
}

int16_t output_kind = OUTPUT_NONE;

namespace {
FILE* choose_output(int16_t* mode);
}

FILE* select_output(int16_t* mode) {
    // Cleared first, so a cancelled or failed choice leaves OUTPUT_NONE; choose_output sets the
    // kind just before it returns a stream.
    output_kind = OUTPUT_NONE;
    FILE* f = choose_output(mode);
    return f;
}

namespace {
FILE* choose_output(int16_t* mode) {
    static const char* const items[] = {"Распечатать на принтере", "Вывести в файл на диске", "Просмотреть на экране  "};
    static const char* const keys[] = {"     4", "     5", "     6"};
    // A new choice gives the printer another chance after an earlier give-up.
    printer_ok = 1;
    *mode = 0;
    int16_t choice = 1;
    menu(23, 10, 3, &choice, items, keys, nullptr);
    if (choice == 1) {
        if (bios_printer_status(0) != PRINTER_READY) {
            message_box("Нет готовности принтера!", 1, button_list);
            return nullptr;
        }
        // The two values run opposite ways: print_mode 0 means graphics, which print_line knows as
        // mode 1.
        if (print_mode == 0) {
            printer_init_graph();
            *mode = 1;
        } else {
            printer_init_text();
            *mode = 0;
        }
        output_kind = OUTPUT_PRINTER;
        return printer_stream();
    }
    if (choice == 2) {
        color_note colors;
        note_colors(&colors);
        saved_window rec;
        // The saved area is larger than the box, 60 by 14 against 57 by 12 at the far corner, so
        // that the shadow is restored too.
        save_window(20, 10, 60, 14, &rec);
        mouse_hide_ptr();
        set_color(9);
        clear_window(20, 10, 57, 12);
        window_shadow(20, 10, 57, 12);
        frame_single(20, 10, 57, 12);
        out_text(21, 11, "Задайте имя файла:");
        mouse_show_ptr();
        char name[18];
        memset(name, ' ', 17);
        name[17] = 0;
        const edit_end end = edit_string(40, 11, name, 17, KEY_ENTER);
        restore_window(20, 10, 60, 14, &rec);
        restore_colors(&colors);
        if (end.key == KEY_ESC) return nullptr;
        // The field is padded with blanks, so the name ends at the first one and cannot contain
        // any. A name left empty takes the error message below.
        if (char* blank = strchr(name, ' ')) *blank = 0;
        std::string here = dos_getcwd();
        // The name is taken relative to the start directory, wherever the program has moved since.
        change_dir(start_dir);
        FILE* f = name[0] ? dos_fopen(name, "w+") : nullptr;
        if (dos_chdir(here.c_str()) != 0) {
        }
        if (!f) {
            message_box("Не могу открыть файл с таким именем!", 1, button_list);
            return nullptr;
        }
        output_kind = OUTPUT_FILE;
        return f;
    }
    if (choice == 3) {
        FILE* f = dos_fopen("preview.dtk", "w+");
        if (!f) {
            message_box("Не могу открыть файл с таким именем!", 1, button_list);
            return nullptr;
        }
        output_kind = OUTPUT_PREVIEW;
        return f;
    }
    return nullptr;
}
}  // namespace
