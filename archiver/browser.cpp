// The kind menu and the browser over the two panels: moving the cursor, copying
// the set under it to the other side, deleting and renaming it.
#include <algorithm>
#include <cstring>

#include "archiver.h"
#include "db.h"
#include "pc.h"
#include "toolkit.h"

namespace {

// The browser's cursor row (1..10) and the row drawn highlighted last (0 none).
int cursor = 1;
// Setting it to 0 after a panel is refilled makes the next turn of browse_panels light the cursor
// row again, since fill_panel draws each row unlit.
int lit_row = 0;

void tell(const char* text) { message_box(text, 1, button_list); }

// The text comes from the panel's row texts, so no table is read and the selected area stays as it
// is.
void draw_row(int side, int r, bool lit) {
    mouse_hide_ptr();
    set_color(lit ? panel_lit_slot(side) : panel_slot(side));
    out_text(19, panel_screen_row(side, r), panel_rows(side)[r - 1]);
    mouse_show_ptr();
}

// NO_PANEL counts as the archive here, so the result is 0 or 1 and 1 - side() is the opposite
// side.
int side() { return active_panel == WORK_PANEL ? WORK_PANEL : ARCHIVE_PANEL; }

// Leaves the area of side s selected: 1 for the work table, 2 for the archive's, as open_kind
// opened them.
int32_t side_count(int s) {
    select_area((int16_t)(s + 1));
    return rec_count();
}

// The upper limit is at least 1, so an empty panel puts the cursor on row 1; with 4 names, row 7
// becomes 4.
void limit_cursor() { cursor = std::clamp(cursor, 1, std::max<int>(rows_shown, 1)); }

// A copy, a deletion or a rename acts only on a name the page shows.
bool on_a_name() { return rows_shown > 0 && cursor <= rows_shown; }

// Record numbers start at 1: with 11 on the first row, cursor row 3 is record 13.
int32_t cursor_record() { return panel_top(side()) + cursor - 1; }

// The key a mouse press stands for; a left press on a row of the active panel
// moves the cursor there and stands for no key.
uint16_t mouse_key(int buttons, int x, int y) {
    // When several buttons are down the later tests win: F1 over Esc, Esc over the key bar.
    uint16_t key = 0;
    int w = char_w, h = char_h;
    if (buttons & 1) {
        key = bar_click(archiver_keys, x, y);
        if (18 * w < x && x < 59 * w) {
            int a = side();
            // The archive's rows lie 11 lines below the work panel's. Its row 1 takes y between 13
            // and 14 character heights, which is screen row 14, as panel_screen_row gives it.
            for (int r = 1; r <= 10; r++)
                if ((r + 11 * a + 1) * h < y && y < (r + 11 * a + 2) * h) {
                    cursor = r;
                    break;
                }
        }
        // A press on a blank row below the names ends on the last name.
        limit_cursor();
    }
    if (buttons & 2) key = KEY_ESC;
    if (buttons & 4) key = KEY_F1;
    return key;
}

void switch_panel() {
    // Must come before active_panel changes, as side() picks the panel to draw.
    draw_row(side(), cursor, false);
    int other = 1 - side();
    if (side_count(other) == 0) {
        tell(other == WORK_PANEL ? "Отсутствуют данные в рабочей базе!" : "Отсутствуют данные в архивной базе!");
        return;
    }
    active_panel = (uint8_t)other;
    cursor = 1;
    fill_active_panel();
}

void copy_key() {
    if (!on_a_name()) return;
    message_show("Копирование данных!");
    copy_set(cursor_record(), panel_rows(side())[cursor - 1]);
    message_hide();
    // Only the receiving panel is read again. It is not the active one, so rows_shown and the
    // cursor stay valid.
    if (side() == WORK_PANEL)
        fill_archive_panel();
    else
        fill_work_panel();
}

// Returns true when both sides have become empty.
bool delete_key() {
    if (!on_a_name()) return false;
    short_sound();
    if (message_box("Удалить информацию?", 2, button_list + 1) == 1) return false;
    message_show("Удаление данных!");
    delete_set(cursor_record());
    message_hide();
    int s = side();
    int32_t left = side_count(s);
    // A reference, so the change below moves the panel's own first record.
    int32_t& top = panel_top(s);
    // A page left without a name (its only set deleted) goes back to show the
    // last sets, the cursor on the last of them.
    if (left > 0 && top > left) {
        // With 21 sets and record 21 alone on the page, its deletion leaves 20: the page starts at
        // 11 and row 10 is record 20.
        top = std::max<int32_t>(1, left - 9);
        cursor = 10;
    }
    // Runs while the side is still active, so an emptied panel is blanked before the other one
    // takes over.
    fill_active_panel();
    if (left == 0) {
        active_panel = (uint8_t)(1 - s);
        cursor = 1;
        if (side_count(active_panel) == 0) {
            tell("Больше нет информации в базах!");
            return true;
        }
        fill_active_panel();
    }
    // Needs the rows_shown just counted: deleting the last name of a page moves the cursor up to
    // the new last one.
    limit_cursor();
    return false;
}

void rename_key(uint16_t key) {
    if (!on_a_name() || (key & 0xFF) == 0) return;
    char* text = panel_rows(side())[cursor - 1];
    mouse_hide_ptr();
    set_color(panel_lit_slot(side()));
    // Edits the row text in place, before the table is touched; after a failed write the panel is
    // therefore filled again from the records.
    edit_string(19, panel_screen_row(side(), cursor), text, 40, key);
    mouse_show_ptr();
    try {
        db_error_scope scope;
        select_area((int16_t)(side() + 1));
        go_to(cursor_record());
        db_record rec;
        // The whole record is read first so that only the name changes: the id in field 2, which
        // the names of the set's files are built from, is kept.
        rec.read();
        rec.putStr(1, text, 40);
        write_record(rec);
    } catch (const db_error& e) {
        tell(e.what());
        fill_active_panel();
    }
}

}  // namespace

// Expects both tables open in areas 1 and 2 and active_panel on a side that has sets, as
// archiver_menu arranges.
void browse_panels() {
    mouse_hide_ptr();
    fill_work_panel();
    fill_archive_panel();
    cursor = 1;
    lit_row = 0;
    mouse_show_ptr();
    for (;;) {
        if (cursor != lit_row) {
            if (lit_row) draw_row(side(), lit_row, false);
            draw_row(side(), cursor, true);
            lit_row = cursor;
        }
        uint16_t key = bios_key_ready() ? bios_key_read() : 0;
        int x, y;
        int buttons = mouse_press(&x, &y);
        // A mouse press replaces a key read in the same turn.
        if (buttons) key = mouse_key(buttons, x, y);
        if (!key) {
            // A press that only moved the cursor gives no key; the loop then goes round without
            // waiting, to draw the new highlight.
            if (!buttons) wait_input();
            continue;
        }
        int32_t& top = panel_top(side());
        mouse_hide_ptr();
        switch (key) {
            case KEY_F1:
                help("archiv");
                lit_row = 0;
                break;
            case KEY_TAB:
                switch_panel();
                lit_row = 0;
                break;
            case KEY_UP:
                if (cursor > 1) {
                    cursor--;
                } else if (top > 1) {
                    top--;
                    fill_active_panel();
                    lit_row = 0;
                }
                break;
            case KEY_DOWN:
                cursor++;
                // Row 11 scrolls the page by one record. On a page of 4 names the step to row 5
                // scrolls nothing and limit_cursor takes it back to 4.
                if (cursor > rows_shown && cursor > 10) {
                    top++;
                    fill_active_panel();
                    lit_row = 0;
                }
                limit_cursor();
                break;
            case KEY_PGUP:
                if (top > 1) {
                    top = std::max<int32_t>(1, top - 10);
                    fill_active_panel();
                    lit_row = 0;
                }
                break;
            case KEY_PGDN:
                // top + 9 is the last record on a full page. With 25 sets and top 11, 25 > 20
                // moves top to 21; 5 names remain and a cursor on row 8 goes to 5.
                if (rows_shown == 10 && side_count(side()) > top + 9) {
                    top += 10;
                    fill_active_panel();
                    limit_cursor();
                }
                lit_row = 0;
                break;
            case KEY_ESC:
                draw_row(side(), cursor, false);
                mouse_show_ptr();
                return;
            case KEY_F2:
                copy_key();
                lit_row = 0;
                break;
            case KEY_DEL:
                // True means that neither side has a set left to browse, so control returns to the
                // kind menu.
                if (delete_key()) {
                    mouse_show_ptr();
                    return;
                }
                lit_row = 0;
                break;
            default:
                if ((key & 0xFF) != 0 && on_a_name()) {
                    rename_key(key);
                    lit_row = 0;
                }
                break;
        }
        mouse_show_ptr();
    }
}

void archiver_end() {
    message_show("Удаление временных файлов");
    remove_empty_tables();
    message_hide();
    close_all_db();
    exit_program();
}

void archiver_menu() {
    static const char* const items[3] = {set_kinds[0].item, set_kinds[1].item, set_kinds[2].item};
    static const char* const help_keys[3] = {set_kinds[0].help_key, set_kinds[1].help_key, set_kinds[2].help_key};
    int16_t kind = 1;
    for (;;) {
        menu(28, 4, 3, &kind, items, help_keys, "");
        if (kind == 0) {
            // The menu left 0 in kind; the last kind chosen is put back so that a refused exit
            // returns to its item.
            kind = data_kind;
            if (message_box("Завершить работу", 2, button_list + 1) == 1) continue;
            archiver_end();
        }
        data_kind = kind;
        if (!open_kind()) continue;
        select_area(1);
        if (rec_count() > 0) {
            active_panel = WORK_PANEL;
        } else {
            select_area(2);
            active_panel = rec_count() > 0 ? ARCHIVE_PANEL : NO_PANEL;
        }
        // The first records belonged to the previous kind's tables and may lie past the end of
        // these.
        work_top = archive_top = 1;
        if (active_panel == NO_PANEL)
            tell("Отсутствуют данные в обеих базах!");
        else
            browse_panels();
        // Clears a possible NO_PANEL, since copy_set and delete_set compute their area directly
        // from active_panel.
        active_panel = WORK_PANEL;
        // Frees areas 1 and 2 for the tables that open_kind opens for the next kind.
        close_all_db();
    }
}
