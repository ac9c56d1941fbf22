// The results table printout and the temperature program's table in reports.
#include "records/result_table.h"


#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/heating.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tp_table.h"
#include "db.h"
#include "pc.h"
#include "records/records.h"
#include "toolkit.h"

namespace {

// Appends printf output to a line. Only the layouts below are formats; the
// texts from the tables go in through "%s".
__attribute__((format(printf, 2, 3))) void add(std::string& line, const char* fmt, ...) {
    // One call adds at most 255 bytes; vsnprintf cuts the rest. The text is appended, so a caller
    // that reuses its string has to clear it between lines.
    char piece[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(piece, sizeof piece, fmt, ap);
    va_end(ap);
    line += piece;
}

// Carries the mode and stream that select_output gave, so that the printing functions below send
// their lines to the same place through print_line.
struct report {
    int mode;
    FILE* out;
    void put(const std::string& line) const { print_line(mode, out, line.c_str()); }
    void put(const char* line) const { print_line(mode, out, line); }
};

// One record of tabl.dtk as a line of the table.
std::string result_row(int32_t number) {
    // Reads the current record without moving, so the caller does the stepping. The number is the
    // caller's own count of printed lines.
    const tabl_row row = tabl_read();
    const char* code = row.code;
    const int16_t type = row.type, count = row.count, done = row.done, standard = row.standard, cup = row.cup,
                  dose = row.dose, doses = row.doses;
    const float conc = row.conc, value = row.value, sko = row.sko;
    const char* letter = label_of(type_labels, 7, type);
    std::string s;
    add(s, "║%2ld", (long)number);
    // Whole-number fields of -9 or less count as not set and print as blanks of the same width,
    // which keeps the rules of the table in line.
    if (cup > -9)
        add(s, "│%3d", cup);
    else
        s += "│   ";
    // The type cell has three layouts of equal width. A standard's number follows its letter, and
    // from 10 up the leading blank is dropped to make room for the second digit.
    if (type != SOL_STANDARD)
        add(s, "│%s│ %s ", code, letter);
    else if (standard < 10)
        add(s, "│%s│ %s%1d", code, letter, standard);
    else
        add(s, "│%s│%s%2d", code, letter, standard);
    if (dose > -9)
        add(s, "│%2d", dose);
    else
        s += "│  ";
    if (doses > -9)
        add(s, "│%2d ", doses);
    else
        s += "│   ";
    if (count > -9)
        add(s, "│%2d ", count);
    else
        s += "│   ";
    // Three ranges share this field. Above -9.5 it is a plain number, so -2.5 prints as it is;
    // from there down to just above -4000 it is not set and stays blank; at -4000 or less it is a
    // result below the limit, printed as '<' and the limit after the offset is added back. The '<'
    // takes one place, hence 5.3 instead of 6.4.
    if (conc > -9.5f)
        add(s, "│%s", float_text(conc, 6.4f));
    else if (conc > -4000.0f)
        s += "│      ";
    else
        add(s, "│<%s", float_text(conc + BELOW_LIMIT_OFFSET, 5.3f));
    for (float v : {value, sko}) {
        if (v > -9.5f)
            add(s, "│%s", float_text(v, value_format));
        else
            s += "│       ";
    }
    add(s, "│%s║", label_of(done_labels, 2, done));
    return s;
}

// Walks the table open in the current work area from its top and leaves it at the end. An empty
// table still prints its heading and frame.
void print_results(const report& r) {
    std::string s;
    r.put(" ");
    add(s, " Дата: %s  Елемент: %s ", today, element_table[param[P_ELEMENT]]);
    r.put(s);
    r.put(" ");
    r.put("       ТАБЛИЦА РЕЗУЛЬТАТОВ ИЗМЕРЕНИЯ");
    r.put("╔══╤═══╤══════════╤═══╤══╤═══╤═══╤══════╤═══════╤═══════╤═╗");
    bool emission = param[P_METHOD] != 0;
    r.put(emission ? "║No│Ном│  Шифр    │Тип│До│Кол│Кол│Концен│Уровень│  СКО  │ ║"
                   : "║No│Ном│  Шифр    │Тип│До│Кол│Кол│Концен│Оптич. │  СКО  │ ║");
    const char* units = label_of(units_labels, 2, param[P_UNITS]);
    s.clear();
    // The method is tested first, so P_PROCESSING affects the headings only when the method is 0.
    if (emission)
        add(s, "║пп│ст.│  пробы   │рас│за│доз│изм│ %s│эмиссии│       │ ║", units);
    else if (param[P_PROCESSING] == 1)
        add(s, "║пп│ст.│  пробы   │рас│за│доз│изм│ %s│плот.Бс│  Бс   │ ║", units);
    else
        add(s, "║пп│ст.│  пробы   │рас│за│доз│изм│ %s│плот.Б │  Б    │ ║", units);
    r.put(s);
    r.put("╟──┼───┼──────────┼───┼──┼───┼───┼──────┼───────┼───────┼─╢");
    int32_t number = 1;
    for (go_top(); !eof(); skip(1)) r.put(result_row(number++));
    r.put("╚══╧═══╧══════════╧═══╧══╧═══╧═══╧══════╧═══════╧═══════╧═╝");
}

// The labels of the spectral conditions in the printout.
const char* const illumination_names[2] = {"Однолучевая", "Двухлучевая"};
const char* const background_names[2] = {"Нет", " Да"};
const char* const lamp_names[3] = {"ВСБ", "ЛПК", "ЛВ "};
const char* const sensitivity_names[5] = {" 1:1", " 2:1", " 5:1", "10:1", "20:1"};

// Both helpers work on the one string s and clear it before adding. Lines built directly with add
// need their own clear, or the previous line would be printed again in front of them.
void print_conditions(const report& r) {
    std::string s;
    auto labelled = [&](const char* fmt, const char* const* labels, int n, int v) {
        s.clear();
        add(s, fmt, label_of(labels, n, v));
        r.put(s);
    };
    auto number = [&](const char* fmt, int v) {
        s.clear();
        add(s, fmt, v);
        r.put(s);
    };
    r.put(" ");
    r.put(" ");
    r.put("     УСЛОВИЯ ПРОВЕДЕНИЯ ИЗМЕРЕНИЯ");
    r.put(" ");
    labelled("  Метод измерения ............ %s", method_labels, 2, param[P_METHOD]);
    labelled("  Атомизатор ................. %s", atomizer_labels, 2, param[P_ATOMIZER]);
    labelled("  Режим дозирирования ........ %s", dosing_labels, 2, param[P_DOSING]);
    labelled("  Измеряемая величина ........ %s", quantity_labels, 3, param[P_QUANTITY]);
    labelled("  Параметр измерения ......... %s", processing_labels, 4, param[P_PROCESSING]);
    number("  Задержка начала измерения, c %d", param[P_DELAY]);
    number("  Время измерения, с ......... %d", param[P_TIME]);
    number("  Постоянная сглаживания ..... %d", param[P_SMOOTHING]);
    number("  Постоянная фильтра ......... %d", param[P_MEDIAN]);
    s = "  Единицы измерения .......... ";
    // Quantity 1 prints concentration units. Otherwise method 0 prints "Б", or "Бс" when
    // P_PROCESSING is 1, and any other method leaves the place after the dots empty.
    if (param[P_QUANTITY] == 1) {
        s += label_of(units_labels, 2, param[P_UNITS]);
    } else if (param[P_METHOD] == 0) {
        s += "Б";
        if (param[P_PROCESSING] == 1) s += "с";
    }
    r.put(s);
    labelled("  График атомизации .......... %s", yes_no_labels, 2, param[P_GRAPH]);
    if (param[P_QUANTITY] == 1)
        labelled("  Метод градуировки .......... %s", calibration_labels, 3, param[P_CALIBRATION]);
    r.put(" ");
    r.put(" ");
    r.put("         РЕЖИМ БЛОКА СПЕКТРАЛЬНОГО");
    r.put("╔════════════════════════════════════════════╗");
    labelled("║Осветительная система ......... %s ║", illumination_names, 2, uslov.illumination);
    labelled("║Компенс. неселективных помех .. %s         ║", background_names, 2, uslov.background);
    number("║Дифракционная решетка ......... %1d           ║", uslov.grating);
    s.clear();
    add(s, "║Длина волны, нм ............... %5.2f      ║", (double)uslov.wavelength);
    r.put(s);
    s.clear();
    add(s, "║Деления барабана, нм........... %5.2f      ║", (double)uslov.drum);
    r.put(s);
    labelled("║Тип лампы ..................... %s         ║", lamp_names, 3, uslov.lamp_type);
    number("║Ток лампы, мА ................. %2d          ║", uslov.lamp_current);
    number("║Сигнал ........................ %1d           ║", uslov.signal);
    labelled("║Чувствительность .............. %s        ║", sensitivity_names, 5, uslov.sensitivity);
    r.put("╚════════════════════════════════════════════╝");
    if (param[P_ATOMIZER] == 0) {
        r.put(" ");
        r.put(" ");
        // print_atomizer_table reads whatever table is open in the current work area, so
        // AREA_SCRATCH must already hold the atomizer program; nothing here opens it.
        area_guard program(AREA_SCRATCH);
        print_atomizer_table(r.mode, r.out);
    }
}

}  // namespace

// Leaves page_line alone and does not close the stream, so it can print in the middle of a larger
// report. The record position of the current area ends up past the last step.
void print_atomizer_table(int mode, FILE* stream) {
    const report r = {mode, stream};
    static const char* const heating_names[3] = {" ", "П", "Б"};
    std::string s;
    r.put("              ТАБЛИЦА ПАРАМЕТРОВ АТОМИЗАТОРА");
    r.put(" ");
    add(s, "Цикл атомизации установленной кюветы: %d", tube_cycles);
    r.put(s);
    r.put("╔═══╤═════════╤═══════╤══════════╤══════╤═════╤═════╤═════╗");
    r.put("║Шаг│Температ.│  Вид  │Время наг-│ Газ  │Вып. │Вып. │Реги-║");
    r.put("║   │ град.С  │нагрева│ рева,сек │ л/ч  │при  │для  │стр. ║");
    r.put("║   │[40-3070]│ [П/Б] │ [0-999]  │[0-30]│конц.│модиф│сигн.║");
    r.put("╠═══╪═════════╪═══════╪══════════╪══════╪═════╪═════╪═════╣");
    int step = 1;
    for (go_top(); !eof(); skip(1)) {
        const tp_row f = tp_read_row();
        s.clear();
        add(s, "║%2d │", step++);
        // Temperature, time and gas are blank when negative. Zero is a real setting and is
        // printed.
        if (f.temp >= 0)
            add(s, "  %4d   │", f.temp);
        else
            s += "         │";
        add(s, "   %s   │", label_of(heating_names, 3, f.type));
        if (f.time >= 0)
            add(s, "    %3d   │", f.time);
        else
            s += "          │";
        if (f.gas >= 0)
            add(s, "  %2d  │", f.gas);
        else
            s += "      │";
        add(s, "  %s  │  %s  │  %s  ║", label_of(done_labels, 2, f.after_sample),
            label_of(done_labels, 2, f.after_modifier), label_of(done_labels, 2, f.registration));
        r.put(s);
    }
    r.put("╚═══╧═════════╧═══════╧══════════╧══════╧═════╧═════╧═════╝");
    r.put(" ");
}

void print_result_table() {
    int16_t mode = 0;
    FILE* out = select_output(&mode);
    if (!out) return;
    const report r = {mode, out};
    // The line count has to start at 0 before the first line goes through print_line, or the new
    // report would carry on from the count of the previous one.
    page_line = 0;
    print_results(r);
    // The question comes after the results are printed and only if printer_ok still holds;
    // otherwise the conditions are skipped without asking. The report is closed in either case.
    if (printer_ok && message_box("Информацию о режимах измерения печатать?", 2, button_list + 1) == 2)
        print_conditions(r);
    r.put(" ");
    close_report(out, "Таблица результатов измерений");
}
