// The measurement result screen.
#include "measure/result_screen.h"

#include <algorithm>
#include <cmath>

#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "measure/calibration.h"
#include "measure/grad_window.h"
#include "measure/run_graph.h"
#include "measure/statistics.h"
#include "toolkit.h"

namespace {

// F6 last: it is shown only when the calibration graph is offered, and a
// click on its place gives F6 all the same.
const bar_label buttons[] = {
    {1, 20, "\x18", KEY_UP},
    {3, 20, "\x19", KEY_DOWN, 2, 29},
    {1, 21, "F2-распечатать график       ", KEY_F2, 1, 29},
    {1, 22, "F3-статистическая диаграмма ", KEY_F3, 1, 29},
    {1, 23, "ENTER-продолжить измерения  ", KEY_ENTER, 1, 29},
    {1, 24, "SPACE-повторить измерения   ", KEY_SPACE, 1, 29},
    {1, 25, "Esc-прервать измерения      ", KEY_ESC, 1, 29},
    {31, 20, "F4-сглаживание", KEY_F4},
    {31, 21, "F5-фильтрация ", KEY_F5},
    {31, 22, "F6-град.график", KEY_F6},
};
const key_bar all_keys = key_area_bar(buttons);

// The two lines of the box's text.
const bar_label box_lines[] = {{7, 10, nullptr, KEY_ENTER, 7, 41}, {7, 11, nullptr, KEY_SPACE, 7, 41}};
const key_bar box_keys = make_bar(box_lines, click_rule::inside);

// The calibration graph is offered for an analysed row in concentration mode.
bool calibration_offered(int16_t slot) { return param[P_QUANTITY] == 1 && row_type[slot] == SOL_SAMPLE; }

float accept_seconds() { return accept_delay > 0 ? (float)accept_delay : 0.0f; }

// The key of the wait, or of a click on the legend read after it.
uint16_t graph_key() {
    uint16_t key = get_key_time(accept_seconds());
    if (key == 0) key = KEY_ENTER;
    if (mouse_flag != 1) return key;
    int b = 0, x = 0, y = 0;
    mouse_read(&b, &x, &y);
    if (b == 2) return KEY_ESC;
    if (b != 1) return key;
    uint16_t k = bar_click(all_keys, x, y);
    return k ? k : key;
}

// The legend shown: without F6 unless the calibration graph is offered.
key_bar legend_bar(int16_t slot) {
    key_bar bar = all_keys;
    if (!calibration_offered(slot)) bar.count--;
    return bar;
}

void press_key_label(uint16_t key, int16_t slot) {
    // Space shows its button raised again instead.
    if (key != KEY_SPACE)
        bar_press(legend_bar(slot), key);
    else
        bar_show(legend_bar(slot), key);
}

void draw_screen(const series_run& run) {
    graph_keys_legend(run.slot);
    // work_frame fills the whole box from column 1, row 2 to column 59, row 19, so the graph,
    // header, values and counters have to be drawn after it.
    work_frame();
    draw_run_graph();
    draw_value_header();
    draw_values(quantity_of(run.m), blank_value, 3);
    show_series_counters(run);
}

// F4 (smoothing) or F5 (median): a new width 1..50; false after Esc.
bool edit_width(bool smoothing) {
    int16_t* width = &param[smoothing ? P_SMOOTHING : P_MEDIAN];
    const int16_t old = *width;
    saved_window rec;
    open_box(9, 10, 10, 47, 12, 49, 14, &rec);
    out_text(11, 11, smoothing ? "Введите постоянную сглаживания:" : "Введите постоянную фильтра:");
    bool changed = true;
    for (;;) {
        if (edit_int(smoothing ? 43 : 39, 11, width, 2, KEY_ENTER).key == KEY_ESC) {
            *width = old;
            changed = false;
            break;
        }
        if (*width >= 1 && *width <= 50) break;
        message_box(msg_table[44], 1, button_list);
        set_color(9);
    }
    restore_window(10, 10, 49, 14, &rec);
    set_color(22);
    out_int(78, smoothing ? 8 : 9, *width, 2);
    return changed;
}

// F3: the statistics of the series so far; a result deleted there lowers k.
void series_statistics_window(series_run& run) {
    const bool old_flag = series_statistics;
    const int16_t old_context = screen_context;
    series_statistics = true;
    show_screen_title(3);
    {
        // The live monitor reads nothing while the window is open.
        source_override quiet(SOURCE_EMISSION);
        statistics_window(&run.k, run.values, run.slot);
    }
    show_screen_title(2);
    screen_context = old_context;
    series_statistics = old_flag;
    set_color(2);
    clear_window(2, 3, 47, 18);
    draw_screen(run);
}

// F6: the calibration graph with this measurement, or the mean so far, as the
// current sample.
void calibration_graph(series_run& run) {
    float value = quantity_of(run.m);
    if (run.k > 0) {
        static const char* const items[2] = {"текущую точку   ", "среднее значение"};
        static const char* const helps[2] = {"dens 1", "dens 2"};
        int16_t choice = 1;
        menu(15, 10, 2, &choice, items, helps, "Вывести на график:");
        if (choice == 0) return;
        if (choice == 2) {
            float sd = 0.0f;
            mean_and_sd(run.values, run.k + 1, &value, &sd);
        }
    }
    const float conc = calc_concentration(value, &value);
    redraw_scope hidden(REDRAW_HIDDEN);
    show_screen_title(4);
    if (conc > -0.5f) {
        // The live monitor reads nothing while the window is open.
        source_override quiet(SOURCE_EMISSION);
        // The window pages its points through the work table's value and
        // concentration arrays: the page of the running series is kept.
        float values[TABLE_SLOTS], concs[TABLE_SLOTS];
        std::copy(row_value, row_value + TABLE_SLOTS, values);
        std::copy(row_conc, row_conc + TABLE_SLOTS, concs);
        grad_graph_window({run.slot, value, conc});
        std::copy(values, values + TABLE_SLOTS, row_value);
        std::copy(concs, concs + TABLE_SLOTS, row_conc);
    }
    show_screen_title(2);
    draw_screen(run);
}

// Returns on Enter, Space or a confirmed Esc. The other keys change the view or the result and
// wait again, which starts the accept time anew.
result_outcome graph_screen(series_run& run) {
    draw_screen(run);
    short_sound();
    for (;;) {
        uint16_t key = graph_key();
        press_key_label(key, run.slot);
        switch (key) {
            case KEY_UP:
                if (graph_scale < 2.0f) graph_scale = scale_up(graph_scale);
                draw_run_graph();
                break;
            case KEY_DOWN:
                graph_scale = scale_down(graph_scale);
                draw_run_graph();
                break;
            case KEY_F2: print_graph(quantity_of(run.m), blank_value, run.slot); break;
            case KEY_F3: series_statistics_window(run); break;
            case KEY_F4:
            case KEY_F5:
                if (edit_width(key == KEY_F4)) {
                    // The recording is processed again with the new width before the redraw,
                    // because draw_screen takes its numbers from run.m.
                    process_measurement(run);
                    draw_screen(run);
                }
                break;
            case KEY_F6:
                if (calibration_offered(run.slot)) calibration_graph(run);
                break;
            case KEY_ESC:
                if (message_box("Прервать измерения?", 2, button_list + 1) == 2) return RESULT_STOP;
                break;
            case KEY_SPACE: return RESULT_REPEAT;
            case KEY_ENTER: return RESULT_ACCEPT;
            default: break;
        }
    }
}

result_outcome box_screen(const series_run& run) {
    saved_window rec;
    open_box(12, 6, 8, 45, 12, 47, 14, &rec);
    if (param[P_METHOD] == 0)
        out_text(12, 9, "ОПТИЧЕСКАЯ ПЛОТНОСТЬ:");
    else
        out_text(17, 9, "УРОВЕНЬ ЭМИССИИ:");
    out_float(34, 9, quantity_of(run.m), 5.3f);
    out_text(7, 10, "ENTER - продолжить измерения.");
    out_text(7, 11, "Space - отказ от результатов измерения");
    short_sound();
    for (;;) {
        uint16_t key = get_key_time(accept_seconds());
        if (key == 0) key = KEY_ENTER;
        if (mouse_flag == 1) {
            int b = 0, x = 0, y = 0;
            mouse_read(&b, &x, &y);
            uint16_t k = b == 1 ? bar_click(box_keys, x, y) : 0;
            if (k) key = k;
            if (b == 2) key = KEY_ESC;
        }
        if (key == KEY_ESC) {
            if (message_box("Прервать измерения", 2, button_list + 1) == 2) {
                restore_window(6, 8, 47, 14, &rec);
                return RESULT_STOP;
            }
        } else if (key == KEY_SPACE || key == KEY_ENTER) {
            restore_window(6, 8, 47, 14, &rec);
            return key == KEY_SPACE ? RESULT_REPEAT : RESULT_ACCEPT;
        }
    }
}

}  // namespace

void graph_keys_legend(int16_t slot) {
    bar_draw(legend_bar(slot));
    scale_label(20, "изменить масштаб графика");
}

void show_series_counters(const series_run& run) {
    set_color(2);
    out_text(4, 5, "Всего измерений:");
    out_text(25, 5, "Номер текущего:");
    set_color(14);
    out_int(21, 5, row_count[run.slot], 2);
    // run.k counts from 0, so the first measurement, k = 0, is shown as number 1.
    out_int(41, 5, (int16_t)(run.k + 1), 2);
    set_color(2);
    out_text(18, 6, "Шифр пробы:");
    set_color(14);
    out_text(30, 6, sample_code(run.slot));
}

result_outcome result_screen(series_run& run) {
    return param[P_GRAPH] != 0 ? graph_screen(run) : box_screen(run);
}
