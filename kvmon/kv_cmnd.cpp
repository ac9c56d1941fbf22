// KV-ROZ: controller memory, peripheral bus and program-load commands.
#include "kv_cmnd.h"

#include <initializer_list>
#include <cstring>

#include "kv_fun.h"
#include "pc.h"

namespace kvroz {

namespace {

// Sends the bytes in order; stops at the first that fails.
int send_all(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (out_rs(b) != 0) return -1;
    return 0;
}

uint8_t lo(uint16_t a) { return uint8_t(a & 0xFF); }
uint8_t hi(uint16_t a) { return uint8_t(a >> 8); }

// The address goes out low byte first: for 0xC123 the line carries 3E 23 C1, then one byte comes
// back.
int read_mem(uint16_t a, uint8_t* b) {
    if (send_all({0x3E, lo(a), hi(a)}) != 0) return -1;
    return in_rs(b);
}

// Nothing is received after a write, so 0 means only that the four bytes went out; mem_load reads
// the address back to learn whether the byte was stored.
int write_mem(uint16_t a, uint8_t b) { return send_all({0x43, lo(a), hi(a), b}); }

// 0x35: status and data of a bus address; the status 0x81 means no device.
int bus_read(uint8_t a, uint8_t* data) {
    uint8_t st;
    // Both reply bytes are taken before the status is judged. If the data byte were left unread
    // after an 0x81, the next in_rs would take it for its own reply.
    if (send_all({0x35, a}) != 0 || in_rs(&st) != 0 || in_rs(data) != 0) return -1;
    if (st == 0x81) {
        error_message("Нет ответа от внешнего устройства!");
        return -1;
    }
    return 0;
}

// The end of every cyclic operation: a key, then the break-off byte.
int cyclic_wait(const char* line) {
    cputs(line);
    int scan;
    // The key is not examined, so any key ends the wait, not just the space named in the prompt.
    get_key(&scan);
    return out_rs(0x0C) == 0 ? 0 : -1;
}

const char* const CYCLIC_LINE = "  SPACE - останов подпрограммы.";

}  // namespace

int get_nom_con() {
    uint8_t n;
    if (out_rs(0x4C) != 0 || in_rs(&n) != 0) return -1;
    cprintf("\r\n ROZ> Номер контроллера %d.", n);
    return 0;
}

int test_con() {
    // The opening 0x53 stands where other commands have their opcode, and it must come back too:
    // the link counts as good only if all four bytes return unchanged and in order.
    static const uint8_t k_test[4] = {0x53, 0x11, 0x22, 0x33};
    uint8_t got[4];
    for (uint8_t b : k_test)
        if (out_rs(b) != 0) return -1;
    for (uint8_t& b : got)
        if (in_rs(&b) != 0) return -1;
    if (memcmp(got, k_test, 4) == 0)
        cputs("\r\n ROZ> Связь установлена.");
    else
        error_message("Ошибка обмена!");
    return 0;
}

int stop_con() {
    uint8_t l, h;
    if (out_rs(0x48) != 0 || in_rs(&l) != 0 || in_rs(&h) != 0) return -1;
    // The low byte arrives first: 34 then 12 is shown as 1234.
    cprintf("\r\n ROZ> Адрес останова: %04x.", unsigned(h << 8 | l));
    return 0;
}

int input55() {
    uint8_t a, d;
    if (get_data(&a) < 0) return -1;
    cputs("-");
    // Esc leaves, L switches to the live display, and any other key reads the same address once
    // more and prints the new value after the old one.
    for (;;) {
        if (bus_read(a, &d) != 0) return -1;
        cprintf("-%02x ", d);
        int scan;
        int c = upper(get_key(&scan));
        if (c == ESC) return 0;
        if (c != 'L') continue;
        // Live: the value refreshed in place until a key comes.
        int x = wherex(), y = wherey();
        while (!kbhit()) {
            if (bus_read(a, &d) != 0) return -1;
            gotoxy(x, y);
            cprintf("+%02x ", d);
        }
        // The key that stopped the live display is taken here. Esc ends the command; another key
        // returns to single readings and is not itself treated as a command.
        if (get_key(&scan) == ESC) return 0;
    }
}

int output55() {
    uint8_t a, d;
    if (get_data(&a) < 0) return -1;
    cputs("--");
    // The address stays fixed while data bytes are asked for and sent one after another, until an
    // entry is refused or a send fails.
    for (;;) {
        if (get_data(&d) < 0) return -1;
        cputs(" -");
        if (send_all({0x3A, a, d}) != 0) return -1;
    }
}

int input55_l() {
    uint8_t a;
    cputs(" Адрес ? ");
    if (get_data(&a) < 0) return -1;
    // No data is read back here. The operation goes on in the controller until cyclic_wait sends
    // 0x0C, so that call has to follow a successful start.
    if (send_all({0x55, a}) != 0) return -1;
    return cyclic_wait(CYCLIC_LINE);
}

int output55_l() {
    uint8_t a, d1, d2;
    cputs(" Адрес ? ");
    if (get_data(&a) < 0) return -1;
    cputs("  Данные 1 ? ");
    if (get_data(&d1) < 0) return -1;
    cputs("  Данные 2 ? ");
    if (get_data(&d2) < 0) return -1;
    // The command goes out only when all its operands are in, so Esc at any of the prompts leaves
    // the controller untouched.
    if (send_all({0x5B, a, d1, d2}) != 0) return -1;
    return cyclic_wait(CYCLIC_LINE);
}

int mem_rdl() {
    // This address is a single byte, unlike the two-byte addresses of read_mem and write_mem.
    uint8_t a;
    cputs(" Адрес памяти для чтения? ");
    if (get_data(&a) < 0) return -1;
    if (send_all({0x85, a}) != 0) return -1;
    return cyclic_wait(CYCLIC_LINE);
}

int mem_wrl() {
    uint8_t a, d1, d2;
    cputs(" Адрес памяти для записи? ");
    if (get_data(&a) < 0) return -1;
    cputs("  Данные 1 ? ");
    if (get_data(&d1) < 0) return -1;
    cputs("  Данные 2 ? ");
    if (get_data(&d2) < 0) return -1;
    if (send_all({0x8B, a, d1, d2}) != 0) return -1;
    return cyclic_wait("\n\r     SPACE - останов подпрограммы.");
}

int mem_edit() {
    uint16_t a;
    if (get_mem_adr(&a) < 0) return -1;
    // 0xFFFF serves as the end mark: stepping on from 0xFFFE ends the loop, and 0xFFFF itself is
    // neither shown nor edited.
    while (a != 0xFFFF) {
        uint8_t b;
        if (read_mem(a, &b) != 0) return 0;
        cprintf(" %02x-", b);
        int scan;
        int c = get_key(&scan);
        if (c == ENTER || c == ESC) break;
        uint16_t next = uint16_t(a + 1);
        // A space keeps the byte and moves on. For other keys get_data must succeed before
        // anything is written, so an abandoned entry leaves the old value in place.
        if (c != ' ') {
            // The key is the first digit of the new byte; an extended key is no digit.
            if (c != 0) ungetch(c);
            uint8_t d;
            if (get_data(&d) < 0) break;
            if (write_mem(a, d) != 0) return 0;
        }
        a = next;
    }
    return 0;
}

int mem_dump() {
    uint16_t a;
    if (get_mem_adr(&a) < 0) return -1;
    // The dump starts at the page boundary: 0xC123 becomes 0xC100.
    a &= 0xFF00;
    for (;;) {
        uint8_t page[256];
        // The whole page is fetched before any of it is printed, so a failed exchange shows no
        // partial table.
        for (int i = 0; i < 256; i++)
            if (read_mem(uint16_t(a + i), &page[i]) != 0) return -1;
        cputs("\n\r\n\r            │  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
        cputs("\n\r      ──────┼─────────────────────────────────────────────────");
        for (int r = 0; r < 16; r++) {
            cprintf("\n\r      %04x  │ ", unsigned(a + r * 16));
            for (int i = 0; i < 16; i++) cprintf(" %02x", page[r * 16 + i]);
        }
        int scan;
        if (get_key(&scan) == ESC) return 0;
        // The 16-bit cast wraps the address, so page 0000 follows page FF00.
        a = uint16_t(a + 0x100);
    }
}

int run_subr() {
    uint16_t a;
    if (get_mem_adr(&a) < 0) return -1;
    // No reply is awaited: 0 says that the call was sent, not that the subroutine has finished.
    return send_all({0x46, lo(a), hi(a)});
}

namespace {

// One field of up to `digits` hexadecimal digits after optional white space:
// 1 read, 0 end of file, -1 not hexadecimal.
int hex_field(FILE* f, int digits, unsigned* value) {
    int c;
    do c = fgetc(f);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f');
    if (c == EOF) return 0;
    unsigned v = 0;
    int n = 0;
    while (n < digits) {
        int d = lower(c);
        if (d >= '0' && d <= '9')
            d -= '0';
        else if (d >= 'a' && d <= 'f')
            d = d - 'a' + 10;
        else
            break;
        v = v << 4 | unsigned(d);
        n++;
        // The next character is fetched only while digits are still wanted, so a full field leaves
        // the character after it in the file.
        if (n < digits) c = fgetc(f);
    }
    // A short field gives back the character that ended it. With two digits allowed, "1:" yields
    // the value 1 and leaves the colon for the next read.
    if (n < digits && c != EOF) ungetc(c, f);
    if (n == 0) return -1;
    *value = v;
    return 1;
}

bool in_window(unsigned a) { return a >= LOAD_FIRST && a <= LOAD_LAST; }

// Records that carry no data: extended segment and linear addresses (02, 04)
// and start addresses (03, 05).
bool addressing_record(unsigned type) { return type >= 0x02 && type <= 0x05; }

}  // namespace

// Returns at the first thing wrong, when the image may already be partly filled; the contents are
// to be used only after HEX_OK.
hex_result hex_read(FILE* f, hex_image* img) {
    memset(img, 0, sizeof *img);
    for (;;) {
        int c;
        // Everything up to the next colon is skipped, including line ends and any text between
        // records.
        do c = fgetc(f);
        while (c != EOF && c != ':');
        if (c == EOF) return HEX_NO_END;
        unsigned len, adr, type, cc;
        int r = hex_field(f, 2, &len);
        if (r == 0) return HEX_NO_END;
        if (r < 0) return HEX_BAD_FIELD;
        if (len == 0) return HEX_OK;   // the end record
        r = hex_field(f, 4, &adr);
        if (r == 0) return HEX_NO_END;
        if (r < 0) return HEX_BAD_FIELD;
        r = hex_field(f, 2, &type);
        // The type must be known before the address is judged, because the address field of an
        // addressing record need not lie in the window.
        bool addressing = r > 0 && addressing_record(type);
        if (!addressing && !in_window(adr)) return HEX_BAD_ADDRESS;
        if (r == 0) return HEX_NO_END;
        if (r < 0) return HEX_BAD_FIELD;
        // The image holds only the window: a record running past it is refused.
        if (!addressing && adr + len - 1 > LOAD_LAST) return HEX_BAD_ADDRESS;
        unsigned sum = len + (adr >> 8) + (adr & 0xFF) + type;
        unsigned extended = 0;
        for (unsigned i = 0; i < len; i++) {
            unsigned d;
            r = hex_field(f, 2, &d);
            if (r == 0) return HEX_NO_END;
            if (r < 0) return HEX_BAD_FIELD;
            sum += d;
            if (addressing) {
                extended |= d;
                continue;
            }
            // The two range checks above keep the index within 0 to 0x1FFF; address 0xC010 with i
            // = 2 gives 0x12.
            unsigned idx = adr + i - LOAD_FIRST;
            img->data[idx] = uint8_t(d);
            // The mark tells a byte loaded as 00 from an address the file never gave. When an
            // address repeats, the later value replaces the earlier one.
            img->marks[idx]++;
            img->count++;
        }
        r = hex_field(f, 2, &cc);
        if (r == 0) return HEX_NO_END;
        if (r < 0) return HEX_BAD_FIELD;
        // For length 02, address C000, type 00 and data AA BB the sum is 0x227, so the checksum
        // must be 0x100 - 0x27 = 0xD9. The outer mask turns 256 into 0 when the low byte of the
        // sum is 0.
        if (((256 - (sum & 0xFF)) & 0xFF) != cc) return HEX_BAD_CHECKSUM;
        // An extended address moves the record addresses that follow; only 0 keeps
        // them in the window.
        if ((type == 0x02 || type == 0x04) && extended != 0) return HEX_BAD_ADDRESS;
    }
}

int mem_load() {
    cputs(" Имя файла (без расширения) ? ");
    if (input_string(file_name, 19) < 0) return -1;
    char name[32];
    file_name_with(".hex", name, sizeof name);
    // Static because the image takes over 24 KB, a lot for the stack; it therefore keeps the
    // previous load until cleared.
    static hex_image img;
    memset(&img, 0, sizeof img);
    FILE* f = dos_fopen(name, "r");
    if (f == nullptr) {
        error_message("Ошибка открытия фаила!");
        return -1;
    }
    // The whole file is checked before the first byte is sent, so a faulty file changes nothing in
    // the controller.
    hex_result r = hex_read(f, &img);
    fclose(f);
    switch (r) {
        case HEX_OK:
            break;
        case HEX_BAD_ADDRESS:
            error_message("Недопустимы адрес загрузки!");
            return -1;
        case HEX_BAD_CHECKSUM:
            error_message("Ошибка контрольной суммы!");
            return -1;
        case HEX_NO_END:
        case HEX_BAD_FIELD:
            error_message("Ошибка формата НЕХ файла!");
            return -1;
    }
    cprintf("\r\n ROZ> Из файла считано %04lx баит.", img.count);
    for (int i = 0; i < LOAD_SIZE; i++) {
        // Addresses absent from the file are passed over and keep what the controller already
        // holds there.
        if (img.marks[i] == 0) continue;
        uint16_t a = uint16_t(LOAD_FIRST + unsigned(i));
        uint8_t back;
        if (write_mem(a, img.data[i]) != 0 || read_mem(a, &back) != 0) return -1;
        // Loading stops at the first byte that reads back differently; the bytes before it stay
        // written.
        if (back != img.data[i]) {
            error_message("Ошибка записи в ОЗУ процессора!");
            cprintf("  Адрес ошибки: %02x%02x.", hi(a), lo(a));
            return -1;
        }
    }
    cputs("\r\n ROZ> Программа загружена.");
    message_sound();
    return 0;
}

}  // namespace kvroz
