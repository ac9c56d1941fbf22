// The row runs of the work table.
#include "measure/row_runs.h"

#include "core/filter.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/table_change.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/grafic.h"
#include "core/tables/work_table.h"
#include "db.h"
#include "measure/row_measure.h"
#include "measure/run_graph.h"
#include "measure/series.h"
#include "measure/statistics.h"
#include "toolkit.h"

namespace {

// One row measured from the table from the source of the measurement, the
// source as before afterwards; then the table again and the live window anew.
screen_change measure_from_table(int16_t slot) {
    {
        // Lives only in this block: the source is back before the filter is reset for the live
        // window.
        source_override measuring(measuring_source());
        // The result is not needed: the table is drawn again whether the row was measured, refused
        // or failed.
        measure_row(slot);
    }
    filter_reset();
    return CHANGED_TABLE | CHANGED_SIGNAL;
}

// The work table idle again, under its own title and key bar.
screen_change back_to_idle() {
    screen_context = CTX_TABLE_IDLE;
    return CHANGED_TITLE | CHANGED_KEYBAR;
}

void show_code(int16_t slot, int color) {
    set_color(color);
    out_text(9, slot + 6, sample_code(slot));
}

}  // namespace

bool clear_work_tables() {
    select_area(AREA_WORK_TABLE);
    return change_tables([](db_group& group) {
        group.join(TABL_FILE);
        group.join(GRAFIC_FILE);
        {
            // The zap after this block names no area. It needs the work table current again, so
            // this scope must end first.
            grafic_table t(AREA_SCRATCH);
            zap();
        }
        zap();
    });
}

// A slot below page_rows already has its record. With page_rows 4, slot 4 is the empty line: a
// record is appended and page_rows becomes 5. The slot must be the line right after the last
// record, as write_tabl_row finds the record by its position.
void append_on_empty_line(int16_t slot) {
    if (slot < page_rows) return;
    select_area(AREA_WORK_TABLE);
    append_blank();
    fill_empty_row(slot);
    write_tabl_row(slot);
    page_rows++;
}

bool open_table_row(int32_t r, int16_t slot) {
    select_area(AREA_WORK_TABLE);
    return change_tables([&](db_group& group) {
        group.join(TABL_FILE);
        insert_tabl_record(group, r, table_row_record(slot));
    });
}

bool delete_table_row(int32_t r) {
    select_area(AREA_WORK_TABLE);
    return change_tables([&](db_group& group) {
        group.join(TABL_FILE);
        group.join(GRAFIC_FILE);
        // Stored measurements are tied to rows by id, so they are renumbered in the same group of
        // changes as the erasure; otherwise they would belong to the wrong rows.
        grafic_renumber_delete(r);
        go_to(r);
        erase();
    });
}

screen_change run_row(int16_t row) {
    // Rows count from 1 on the screen, slots from 0.
    const int16_t slot = (int16_t)(row - 1);
    screen_change changed = CHANGED_NOTHING;
    show_screen_title(2);
    if (row_type[slot] != SOL_AVERAGE) {
        screen_context = CTX_ROW;
        append_on_empty_line(slot);
        // Preset to repeat, so a row not yet accepted is measured at once without a menu.
        int16_t choice = 2;
        if (row_accepted[slot] != 0) {
            if (row_count[slot] < 1) row_count[slot] = 1;
            const int16_t runs = count_row_runs(slot);
            static const char* const items[3] = {"  Вернуться назад в таблицу  ", "Повторить измерения по строке",
                                                 "Провести оставшиеся измерения"};
            static const char* const helps[3] = {"izme13", "izme14", "izme15"};
            int n = 0;
            // With a count of 5, 5 stored runs leave nothing to continue and give two items; 3
            // runs give the third item and continue_count 3; no runs give no menu at all.
            if (row_count[slot] <= runs) n = 2;
            if (row_count[slot] > runs && runs > 0) {
                continue_count = runs;
                n = 3;
            }
            if (n) menu(15, 10, n, &choice, items, helps, nullptr);
            // continue_count was set before the choice was known; a repeat clears it so that
            // measure_row deletes the old measurements.
            if (choice == 2) continue_count = 0;
        }
        // Going back leaves by here without the balance being checked.
        if ((choice == 2 || choice == 3) && check_balance()) changed = measure_from_table(slot);
    }
    // Reset on the way out, or the next row measured would be taken for a continued one.
    continue_count = 0;
    return changed | back_to_idle();
}

screen_change run_table(int16_t* row, int16_t* col) {
    show_screen_title(2);
    if (check_balance()) {
        source_override measuring(measuring_source());
        // Not CTX_ROW, and store_point relies on it: in a table run standard 1 erases the old
        // points without asking.
        screen_context = CTX_OTHER;
        static const char* const items[2] = {"Выдавать запрос на выполнение каждой строки",
                                             "Выполнять всю таблицу без запросов         "};
        static const char* const helps[2] = {"izme11", "izme12"};
        int16_t choice = 1;
        menu(15, 10, 2, &choice, items, helps, nullptr);
        if (choice == 1 || choice == 2) {
            *col = 2;
            static const char* const ask_buttons[2] = {"Да ", "Нет"};
            select_area(AREA_WORK_TABLE);
            go_top();
            page_first_rec = 1;
            // The slot where the run stopped, or -1. It ends both loops, and the cursor is then
            // put on that row: slot 3 gives row 4.
            int16_t stopped = -1;
            for (;;) {
                read_table_page();
                show_table_rows();
                for (int16_t i = 0; i < page_rows && stopped < 0; i++) {
                    show_code(i, 3);
                    short_sound();
                    // Accepted rows are passed over, so a run started again carries on with those
                    // still open.
                    if (row_accepted[i] == 0 && row_type[i] != SOL_MODIFIER && row_type[i] != SOL_AVERAGE) {
                        bool go = true;
                        if (choice == 1) {
                            // A refusal here ends the whole run, not just this row.
                            go = message_box("Выполнить строку?", 2, ask_buttons) == 1;
                        } else {
                            message_show("Esc-прервать измерения");
                            // Two seconds to press Esc; any other key, or none, starts the row.
                            go = get_key_time(2.0f) != KEY_ESC;
                            message_hide();
                        }
                        if (go) {
                            // A row refused, aborted or failed stops the table, so later rows are
                            // not measured on top of it.
                            go = measure_row(i) != 0;
                            show_table();
                        }
                        if (!go) stopped = i;
                    }
                    set_color(17);
                    clear_window(1, 20, 48, 25);
                    show_code(i, 2);
                }
                // A page that is not full is the last one; after a full one the next page is read.
                if (stopped >= 0 || page_rows < TABLE_ROWS) break;
                page_first_rec += TABLE_ROWS;
            }
            *row = (int16_t)(stopped >= 0 ? stopped + 1 : page_rows + 1);
        }
    }
    filter_reset();
    return CHANGED_SIGNAL | back_to_idle();
}

screen_change run_blank_row(int16_t row) {
    const int16_t slot = (int16_t)(row - 1);
    screen_change changed = CHANGED_NOTHING;
    if (check_balance()) {
        show_screen_title(1);
        // Prepared in the slot arrays first, because open_table_row takes the new record from
        // them. Count and doses are left for complete_row to fill from the template.
        fill_empty_row(slot);
        row_type[slot] = SOL_ZERO;
        const bool opened = open_table_row(page_first_rec + slot, slot);
        // Read again even when the row could not be inserted, because the slot was overwritten
        // above and must show its record again.
        read_table_page();
        show_table_rows();
        if (!opened) return back_to_idle();
        screen_context = CTX_ROW;
        changed = measure_from_table(slot);
    }
    return changed | back_to_idle();
}
