// The PC layer: what DOS, the BIOS, the graphics library and the console library
// gave the programs, rebuilt over Linux. One process-wide machine; plain functions.
//
// Coordinates: graphics in mode pixels from (0,0) at the top left; console text in
// 1-based columns and rows of the 80 x 25 screen. All text is CP866 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---------------------------------------------------------------------------
// Process: start, the one exit routine
// ---------------------------------------------------------------------------

// Which display a program wants when KORVAN_DISPLAY does not say.
enum pc_display_default {
    PC_DISPLAY_WINDOW = 0,    // KORVAN5, archiver: the sdl window
    PC_DISPLAY_TERMINAL = 1,  // service programs: term on a terminal, sdl otherwise
};

// Starts the machine: clock (KORVAN_CLOCK), display backend (KORVAN_DISPLAY),
// key script (KORVAN_KEYS), ports, printer, drive map. Text mode 80 x 25, colour.
// A backend that cannot open prints why on stderr and ends with code 2.
void pc_init(const char* program_name, pc_display_default dflt);

// Ends the process: closes the display (the terminal keeps its screen when
// keep_screen was asked), writes KORVAN_DUMP, then exits with code.
[[noreturn]] void pc_exit(int code);
// The terminal backend clears the screen at exit unless told to keep it.
void pc_keep_screen_at_exit(bool keep);

// ---------------------------------------------------------------------------
// Ending from outside, and the exit hooks
// ---------------------------------------------------------------------------
//
// Closing the window (or the window manager's close key), SIGTERM, SIGHUP (the
// terminal went away; a terminal whose input ends counts the same) and SIGINT
// (Ctrl-C) do not kill the program: they ask it to end. The signal handler only
// notes the request. The program acts on it at its next key query (bios_key_ready,
// bios_key_read, bios_shift_state, kbhit, getch, pc_wait_key, pc_wait_event), in
// its own thread and between two of its steps; a wait for a key wakes for it.
// Then, once:
//   1. the exit hooks run, the newest first (a furnace is switched off);
//   2. the program's shutdown routine runs (pc_set_shutdown): its normal end with
//      its saving steps, ending with pc_exit; every key read meanwhile gets Esc,
//      so a question on the way answers as Esc does;
//   3. without a shutdown routine, or when it returns, pc_exit(0).
// Mouse reads, delays and serial waits do not act on a request, so a drawing or an
// exchange in progress is finished first. A program that has not come to a key
// query 5 s after the request is ended by the next such signal at once, as an
// unhandled signal would end it (the terminal is put back, nothing is saved).
//
// Exit hooks: what must happen on every way out. pc_exit runs the hooks still
// registered before it closes the display and the ports, so a fatal error, the
// end after the key script ran out and the end by a signal or a close all run
// them. Each registered hook runs once and is then removed. A hook may use the
// serial calls (its program's own primitives too) and should give up on the
// first failure: the line may be dead. The usual hook switches a furnace off:
//
//     static bool heating_on;          // set when 0x88 went out, cleared by 0x04
//     static void heating_off(void*) {
//         if (!heating_on) return;
//         heating_on = false;
//         if (out_rs(0x04) == 0) { in_rs(&reply); out_rs(0x2E); out_rs(0xFF); out_rs(0xFF); }
//     }
//     ... pc_add_exit_hook(heating_off, nullptr);   // at start-up, or at each 0x88
//
// Adding a hook and context that are registered already returns the id they have,
// so a routine may add its hook each time it starts heating.
typedef void (*pc_exit_hook)(void* context);
int pc_add_exit_hook(pc_exit_hook hook, void* context);   // an id above 0
void pc_remove_exit_hook(int id);                         // an id no longer registered: nothing
void pc_set_shutdown(void (*shutdown)());                 // nullptr: none (pc_exit(0))
enum { PC_END_CLOSE = -1 };   // the window was closed, or the terminal's input ended
// Why the program was asked to end: 0 not asked, PC_END_CLOSE, or the signal's number.
int pc_end_requested();
// Asks the program to end as a close or a signal does (backends; tests).
void pc_request_end(int reason);

// Backend name in use: "headless", "sdl", "term".
const char* pc_backend_name();

// ---------------------------------------------------------------------------
// Clock: BIOS tick, calendar, delays. Real or virtual (KORVAN_CLOCK=virtual).
// ---------------------------------------------------------------------------

uint32_t bios_ticks();        // 18.2 per second since the start; never wraps at midnight
uint64_t pc_millis();         // milliseconds since the start, monotonic
uint64_t pc_micros();         // microseconds since the start, monotonic
long calendar_seconds();      // seconds of the calendar clock (like time(NULL))
void delay(unsigned ms);      // sleeps; presents the screen first; keys keep queueing
struct dos_date_t {
    int day, month, year;
};
struct dos_time_t {
    int hour, minute, second, hundredths;
};
void dos_get_date(dos_date_t* d);
void dos_get_time(dos_time_t* t);
bool pc_clock_is_virtual();

// Speaker.
void sound(unsigned hz);
void nosound();

// ---------------------------------------------------------------------------
// Keyboard (INT 16h) and the console library's key calls
// ---------------------------------------------------------------------------

// BIOS key word: scan code << 8 | character. Cyrillic arrives as CP866 bytes.
int bios_key_ready();          // non-zero when a key waits (does not take it)
uint16_t bios_key_read();      // takes the next key; blocks (sleeping) until one comes
uint16_t bios_shift_state();   // INT 16h function 2 bits, below
void bios_key_flush();         // drops every waiting key
enum {
    SHIFT_RIGHT = 0x01,
    SHIFT_LEFT = 0x02,
    SHIFT_CTRL = 0x04,
    SHIFT_ALT = 0x08,
};
// Blocks (sleeping) until a key waits or ms pass; returns bios_key_ready().
int pc_wait_key(unsigned ms);
// Blocks until any input event (key, shift change, mouse change) or ms pass.
void pc_wait_event(unsigned ms);

// Console library: getch gives the character, or 0 then the scan code of an
// extended key; kbhit tests; ungetch pushes one character back.
int kbhit();
int getch();
int ungetch(int ch);

// Common key words.
enum : uint16_t {
    KEY_ESC = 0x011B, KEY_ENTER = 0x1C0D, KEY_TAB = 0x0F09, KEY_SHIFT_TAB = 0x0F00,
    KEY_BACKSPACE = 0x0E08, KEY_SPACE = 0x3920,
    KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00,
    KEY_PGUP = 0x4900, KEY_PGDN = 0x5100, KEY_HOME = 0x4700, KEY_END = 0x4F00,
    KEY_INS = 0x5200, KEY_DEL = 0x5300,
    KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200, KEY_F9 = 0x4300, KEY_F10 = 0x4400,
    KEY_SHIFT_F1 = 0x5400,  // .. Shift-F10 0x5D00
    KEY_CTRL_F1 = 0x5E00,   // .. Ctrl-F10 0x6700
    KEY_ALT_F1 = 0x6800,    // .. Alt-F10 0x7100
};
// Key word of a name as the key scripts spell it ("Enter", "Shift-F3", "Alt-F1",
// "Ctrl-Left", "a"); 0 when unknown.
uint16_t pc_key_by_name(const char* name);

// ---------------------------------------------------------------------------
// Mouse (INT 33h). Positions in mode pixels; in text mode the virtual 640 x 200.
// ---------------------------------------------------------------------------

int mouse_reset();             // number of buttons (3), 0 when no mouse
void mouse_show();             // counted like the driver: show after hide
void mouse_hide();
void mouse_get(int* buttons, int* x, int* y);  // buttons: bit 0 left, 1 right, 2 middle
// The driver's state as it stands, for drawing routines that hide the pointer
// over what they draw: unlike mouse_get it is no input query, so it takes nothing
// from the key script (no dump is made half way through a drawing) and costs no
// time.
void pc_mouse_peek(int* buttons, int* x, int* y);
void mouse_set_position(int x, int y);

// ---------------------------------------------------------------------------
// Text screen memory and console text functions (text mode)
// ---------------------------------------------------------------------------

// 80 x 25 cells, 2 bytes each (character, attribute), as at B800:0000.
uint8_t* text_screen_memory();
// Marks the text screen changed after a direct write into its memory.
void text_screen_touched();

void window(int left, int top, int right, int bottom);
void clrscr();
void clreol();
void gotoxy(int x, int y);
int wherex();
int wherey();
void textattr(int attr);
void textcolor(int color);
void textbackground(int color);
int gettextattr();
int putch(int ch);
int cputs(const char* s);
int cprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies of screen rectangles: 2 bytes a cell, row by row; 1-based inclusive.
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* src);
// Writes one cell without moving the cursor or scrolling (frames in corners).
void put_cell(int col, int row, uint8_t ch, uint8_t attr);
enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2, _UNDERLINECURSOR = 3 };
void _setcursortype(int type);
struct text_info {
    int winleft, wintop, winright, winbottom;
    int attribute, normattr;
    int screenwidth, screenheight;
    int curx, cury;
};
void gettextinfo(text_info* ti);

// ---------------------------------------------------------------------------
// Graphics (the BGI library)
// ---------------------------------------------------------------------------

enum { DETECT = 0, CGA = 1, EGA = 3, EGA64 = 4, EGAMONO = 5, VGA = 9 };
enum {
    CGAHI = 4,                       // 640 x 200, 2 colours
    EGALO = 0, EGAHI = 1,            // 640 x 200 / 640 x 350, 16 colours
    EGA64LO = 0, EGA64HI = 1,        // 640 x 200 16 / 640 x 350 4 colours
    EGAMONOHI = 3,                   // 640 x 350, 2 colours
    VGALO = 0, VGAMED = 1, VGAHI = 2 // 640 x 200 / 350 / 480, 16 colours
};
enum {
    grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
    grInvalidDriver = -4, grNoLoadMem = -5, grNoScanMem = -6, grNoFloodMem = -7,
    grFontNotFound = -8, grNoFontMem = -9, grInvalidMode = -10, grError = -11,
    grIOerror = -12, grInvalidFont = -13, grInvalidFontNum = -14,
};
// Which adapter the machine pretends to have (KORVAN_ADAPTER: vga, ega, cga);
// default VGA.
void initgraph(int* driver, int* mode, const char* path);
void closegraph();
int graphresult();                   // the last error, then grOk
const char* grapherrormsg(int code);
void detectgraph(int* driver, int* mode);
void getmoderange(int driver, int* lo, int* hi);
int getgraphmode();
void setgraphmode(int mode);
void restorecrtmode();
// The linked-in drivers and font: always succeed (>= 0).
int register_linked_graphics();
bool pc_graphics_active();

int getmaxx();
int getmaxy();
int getmaxcolor();
void getaspectratio(int* xasp, int* yasp);
void cleardevice();
void setbkcolor(int color);
int getbkcolor();
void setcolor(int color);
int getcolor();

enum {
    EMPTY_FILL, SOLID_FILL, LINE_FILL, LTSLASH_FILL, SLASH_FILL, BKSLASH_FILL,
    LTBKSLASH_FILL, HATCH_FILL, XHATCH_FILL, INTERLEAVE_FILL, WIDE_DOT_FILL,
    CLOSE_DOT_FILL, USER_FILL
};
struct fillsettingstype {
    int pattern;
    int color;
};
void setfillstyle(int pattern, int color);
void setfillpattern(const char* upattern, int color);
void getfillsettings(fillsettingstype* fs);

enum { SOLID_LINE, DOTTED_LINE, CENTER_LINE, DASHED_LINE, USERBIT_LINE };
enum { NORM_WIDTH = 1, THICK_WIDTH = 3 };
struct linesettingstype {
    int linestyle;
    unsigned upattern;
    int thickness;
};
void setlinestyle(int style, unsigned pattern, int thickness);
void getlinesettings(linesettingstype* ls);
enum { COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT };
void setwritemode(int mode);  // COPY_PUT or XOR_PUT, for lines

void putpixel(int x, int y, int color);
int getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
void moveto(int x, int y);
void lineto(int x, int y);
int getx();
int gety();
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);    // filled, no outline
void circle(int x, int y, int radius);
void fillellipse(int x, int y, int xradius, int yradius);
void floodfill(int x, int y, int border);

// Images: a 4-byte header (width - 1, height - 1, 16 bits each) then one byte a pixel.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

enum { DEFAULT_FONT = 0, TRIPLEX_FONT = 1, SMALL_FONT = 2, SANS_SERIF_FONT = 3, GOTHIC_FONT = 4 };
enum { HORIZ_DIR = 0, VERT_DIR = 1 };
enum { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };
struct textsettingstype {
    int font;
    int direction;
    int charsize;
    int horiz;
    int vert;
};
void settextstyle(int font, int direction, int charsize);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* ts);
void outtextxy(int x, int y, const char* text);   // transparent background
void outtext(const char* text);
int textwidth(const char* text);
int textheight(const char* text);

// The compiled-in 8 x 8 CP866 glyphs in the column layout of font.fnt:
// glyph c at c * 8, byte j = pixel column j, bit 7 = top row.
extern const uint8_t pc_font8x8_columns[2048];
// Row-major glyphs for showing the text mode: 16 rows of 8 bits, bit 7 the left pixel.
extern const uint8_t pc_font8x16_rows[4096];
extern const uint8_t pc_font8x8_rows[2048];

// The 16 colours as RGB (0xRRGGBB), EGA/VGA default palette.
extern const uint32_t pc_palette[16];

// ---------------------------------------------------------------------------
// Cell shadow: what the toolkit wrote into each cell (character and colour slot),
// kept in graphics mode too, so a screen can be read back as text.
// ---------------------------------------------------------------------------

void cell_shadow_put(int col, int row, uint8_t ch, uint8_t slot);
void cell_shadow_clear(int c1, int r1, int c2, int r2, uint8_t slot);
uint8_t cell_shadow_char(int col, int row);
uint8_t cell_shadow_slot(int col, int row);
// Save and restore a rectangle (2 bytes a cell) with the boxes that cover it.
void cell_shadow_get(int c1, int r1, int c2, int r2, uint8_t* dest);
void cell_shadow_set(int c1, int r1, int c2, int r2, const uint8_t* src);

// ---------------------------------------------------------------------------
// Screen dumps
// ---------------------------------------------------------------------------

// One screen row (1..25) as UTF-8, 80 characters: text mode from the text screen,
// graphics from the cell shadow.
std::string pc_screen_row_utf8(int row);
// The 25 rows, each followed by '\n'.
std::string pc_screen_text_utf8();
bool pc_dump_text(const char* path);
bool pc_dump_png(const char* path);

// ---------------------------------------------------------------------------
// CP866 <-> UTF-8
// ---------------------------------------------------------------------------

// The Unicode code point of a CP866 byte (box drawing included; 0x00-0x1F as the
// PC glyphs show them).
uint32_t cp866_to_unicode(uint8_t c);
// The CP866 byte of a code point, or -1.
int unicode_to_cp866(uint32_t cp);
// Replacing a file whole (host paths). pc_replace_open gives a temporary file
// beside target to write the new content into (null when it cannot be made);
// pc_replace_commit syncs it, renames it over target and syncs the directory,
// and is false, with the old file untouched, when any step failed;
// pc_replace_abort drops it. pc_replace_file does all three for a buffer.
struct pc_replace {
    FILE* file = nullptr;
    std::string temp, target;
};
FILE* pc_replace_open(pc_replace* r, const char* target, unsigned mode = 0666);
bool pc_replace_commit(pc_replace* r);
void pc_replace_abort(pc_replace* r);
bool pc_replace_file(const char* target, const void* data, size_t size, unsigned mode = 0666);
// Removes from the directory dir (a host path) the temporary files of
// replacements that a stopped program left there; returns how many. Only a
// program that holds the directory alone calls it, at its start.
int pc_replace_clean(const char* dir);
// Syncs the directory that holds path (after a rename into it).
bool pc_sync_dir_of(const char* path);

// The controlling terminal (/dev/tty): -1 when the program has none.
int pc_tty_open();
void pc_tty_close(int fd);
// Shows the CP866 prompt and reads one line without echo (UTF-8 as typed);
// false when no line could be read.
bool pc_tty_read_hidden(int fd, const char* prompt, std::string* out);
// A CP866 text and a line end on the terminal.
void pc_tty_say(int fd, const char* text);

std::string cp866_to_utf8(const char* s, size_t n);
std::string cp866_to_utf8(const std::string& s);
std::string utf8_to_cp866(const std::string& s);  // unknown characters become '?'
// Appends a code point (below U+10000) as UTF-8.
void append_utf8(std::string& out, uint32_t cp);

// ---------------------------------------------------------------------------
// Serial ports (INT 14h). Ports 0..3 are COM1..COM4.
// ---------------------------------------------------------------------------

// Status word bits: high byte the line status.
enum : uint16_t {
    COM_DATA_READY = 0x0100,
    COM_OVERRUN = 0x0200,
    COM_PARITY = 0x0400,
    COM_FRAMING = 0x0800,
    COM_BREAK = 0x1000,
    COM_THR_EMPTY = 0x2000,
    COM_TSR_EMPTY = 0x4000,
    COM_TIMEOUT = 0x8000,
};
// Line-control byte of the initialise call: bits 7-5 speed (110, 150, 300, 600,
// 1200, 2400, 4800, 9600), bits 4-3 parity (x0 none, 01 odd, 11 even),
// bit 2 stop bits (0 one, 1 two), bits 1-0 data bits (10 seven, 11 eight; 00 five, 01 six).
uint16_t bios_serial_init(int port, uint8_t line_control);
uint16_t bios_serial_send(int port, uint8_t byte);   // bit 15 set: not sent (time-out)
uint16_t bios_serial_receive(int port);               // waits up to the receive time-out
uint16_t bios_serial_status(int port);
// Takes and throws away what has arrived on a port, at most max_bytes, without
// waiting for more; returns how many bytes went. The line errors that came with
// them go too.
int serial_discard_input(int port, int max_bytes);
// Empties the receiver without waiting out the receive time-out: takes what has
// arrived and what follows it until the line has stayed quiet for quiet_bytes
// byte times at the port's line speed, at most max_bytes; returns how many went.
// Their line errors go too.
int serial_drain(int port, int quiet_bytes, int max_bytes);
// The receive time-out in ms (KORVAN_RS_TIMEOUT_MS, default 500).
unsigned bios_serial_timeout_ms();

// What a port is attached to. By default COM n opens the device KORVAN_COMn
// (COM1 /dev/ttyS0, COM2 /dev/ttyS1) at its first initialise.
bool serial_attach_device(int port, const char* path);
// Opens the device of a port that is not open yet, as a UART is there without
// being initialised: the speed, parity, data and stop bits the device has stay
// (only raw mode without flow control is set). An open port or a fake one stays
// as it is. false when it cannot be opened; serial_last_error says why.
bool serial_open(int port);

void serial_close_all();
// The line settings of a device port.
struct serial_line_settings {
    unsigned baud;
    int data_bits;   // 5..8
    char parity;     // 'N', 'O', 'E'
    int stop_bits;   // 1 or 2
};
// The settings a device port has in force (read back with tcgetattr); false if none.
bool serial_device_settings(int port, serial_line_settings* out);
// Why a port is not open (the text of the open or set-up error); "" when it is.
const char* serial_last_error(int port);

// Keyboard interrupt mask (port 0x21): nothing to mask here; kept as a flag.
void pc_mask_keyboard(bool masked);

// ---------------------------------------------------------------------------
// Printer (LPT1): status 0x90 is ready. The sink is KORVAN_LPT1: a file (appended),
// a device, or "|command" (a pipe to a command run without a shell).
// ---------------------------------------------------------------------------

uint8_t bios_printer_status(int lpt);
uint8_t bios_printer_send(int lpt, uint8_t byte);   // returns the status
// The DOS printer stream: bytes as they stand.
size_t printer_write(const void* data, size_t n);
void printer_flush();
// Flushes and closes the sink; a command sink is waited for. pc_exit calls it.
void printer_close();

// ---------------------------------------------------------------------------
// DOS services
// ---------------------------------------------------------------------------

// A DOS path (drive letter, '\') as the Linux path it names. Drive letters map
// to directories by KORVAN_DRIVE_A .. KORVAN_DRIVE_Z; C: is "/" unless mapped.
// Every existing component is matched without regard to case; a missing last
// component keeps the spelling given. A relative path stays relative.
std::string dos_path(const char* path);
// fopen/open/remove/rename/mkdir/stat through dos_path.
FILE* dos_fopen(const char* path, const char* mode);
int dos_open(const char* path, int flags, int mode = 0644);
int dos_remove(const char* path);
int dos_rename(const char* from, const char* to);
int dos_mkdir(const char* path);
int dos_chdir(const char* path);
// The current directory (a Linux path); the current drive is the one whose
// mapping holds it (C: when none).
std::string dos_getcwd();
int dos_getdisk();                  // 0 = A:
int dos_setdisk(int drive);         // selects a drive; returns the number of drives
int dos_drive_count();
bool dos_drive_ready(int drive);    // the BIOS disk read test for A: and B:
// Directory search: attrib 0 normal files; FA_DIREC adds directories.
enum { FA_RDONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04, FA_DIREC = 0x10, FA_ARCH = 0x20 };
struct dos_find_t {
    char name[256];
    int attrib;
    uint64_t size;
    // internal
    std::string dir, pattern;
    void* handle = nullptr;
};
int dos_findfirst(const char* pattern, dos_find_t* f, int attrib);   // 0 found, -1 none
int dos_findnext(dos_find_t* f);
void dos_findclose(dos_find_t* f);
uint64_t dos_free_disk_bytes(const char* path = ".");
// Holds an advisory lock on a directory for the rest of the run, so that a second
// program that asks for it is told the directory is in use. 1: held by this
// program (also when it was already, and when the file system takes no locks);
// 0: another program holds it.
int pc_lock_dir(const char* path);
uint64_t pc_free_memory();
// Runs a command line split on blanks, without a shell; its output goes to
// /dev/null. Returns the exit code, -1 when it could not run.
int dos_run_command(const char* command_line);
