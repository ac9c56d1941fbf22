// KORVAN5's run state and the end of the run.
#include "core/state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db.h"
#include "core/settings.h"
#include "pc.h"
#include "toolkit.h"

// Holds the run's global state at its start-up values, together with the steps that end a run.
// abort_work writes the settings through save_run_settings only once run_started is set, then
// closes the tables, frees the graph and exits. set_range_scale changes graph_scale and
// value_format as a pair.
int16_t com_port = 0;
int16_t emulation = EMU_INSTRUMENT;
float* graph_buffer = nullptr;
int16_t graph_points = -1;
float graph_scale = 1.0f;
float value_format = 7.3f;
int16_t run_started = 0;

// Callers pick a text by its number, as parse_cup does with 15, so inserting or removing a line
// shifts the meaning of all later indexes.
const char* const msg_table[50] = {
    "Неправильно задан пароль!",  // 0
    "Дальше таблица пустая!",  // 1
    "Удалить строку?",  // 2
    "Измерение расбаланса",  // 3
    "Расбаланс превышает 0.1Б!",  // 4
    "Неоптимальный уровень рабочего сигнала!",  // 5
    "Неоптимальный уровень сравнительного сигнала!",  // 6
    "Не задано значение оптической плотности!",  // 7
    "Очистить таблицу?",  // 8
    "Параметр изменяется в пределах от 0 до 99",  // 9
    "Параметр изменяется в пределах от 1 до 99",  // 10
    "Сохранить изменения?",  // 11
    "Работает автомат подачи пробы",  // 12
    "Сбой в работе автомата подачи пробы!",  // 13
    "Промывка дозатора",  // 14
    "Неправильно задан номер стакана!",  // 15
    "Номера стаканов изменяютя от 0 до 43!",  // 16
    "Некорректно заданы параметры!",  // 17
    "Не могу распределить память!",  // 18
    "Не могу открыть файл",  // 19
    "Значение не может быть меньше 1",  // 20
    "Сменить элемент?",  // 21
    "Операция прервана!",  // 22
    "Вычисленное значение концентрации равно нулю! Коэффициент не определен.",  // 23
    "Перейдите в режим измерения концентрации!",  // 24
    "Незадано значение концентрации!",  // 25
    "Стереть текущую градуировку?",  // 26
    "Потеряна связь с контроллером!",  // 27
    "За время измерения не принято ни одного байта!",  // 28
    "Запись информации!",  // 29
    "Информация не сохранялась!",  // 30
    "Чтение информации!",  // 31
    "Величина должна быть больше нуля!",  // 32
    "В заданном диапазоне нет данных для подсчета СКО!",  // 33
    "Не проведена градуировка!",  // 34
    "Сумма квадратов концентраций равна нулю!",  // 35
    "Деление на ноль при контроле линейности!",  // 36
    "Проверка и запись информации.",  // 37
    "Нет данных для просмотра",  // 38
    "(Внимание! Не забывайте удалять старую информацию из базы.)",  // 39
    "Формирование протокола",  // 40
    "Деление на ноль!",  // 41
    "Проверка данных на корректность",  // 42
    "Навеска не может быть равна 0!",  // 43
    "Параметр изменяется в пределах от 1 до 50",  // 44
    "Работает атомизатор",  // 45
    "Произведите дозировку пробы",  // 46
    "Ошибка последовательности принимаемых сигналов",  // 47
    "Повторить попытку",  // 48
    "Прервать работу  ",  // 49
};

// Scale and format move together: range 3 gives a full scale of 0.2 and format 7.5, that is five
// decimals. A range outside 0..4 leaves both as they were.
void set_range_scale(int16_t range) {
    static const float scales[5] = {2.0f, 1.0f, 0.5f, 0.2f, 0.1f};
    static const float formats[5] = {7.3f, 7.3f, 7.4f, 7.5f, 7.5f};
    if (range < 0 || range > 4) return;
    graph_scale = scales[range];
    value_format = formats[range];
}

// The result speaks for system.cfg alone; both saves of the element still run after that write has
// failed.
bool save_run_settings() {
    bool ok = write_system_cfg();
    save_param(param[P_ELEMENT]);
    save_uslov(param[P_ELEMENT]);
    return ok;
}

void fatal_message(const char* text, const char* detail) {
    std::string u = cp866_to_utf8(text);
    // A null and an empty detail both take the form without parentheses.
    if (detail && *detail)
        fprintf(stderr, "korvan5: %s (%s)\n", u.c_str(), detail);
    else
        fprintf(stderr, "korvan5: %s\n", u.c_str());
    // The box gets the text in its CP866 form and without the detail; only stderr gets the UTF-8
    // copy.
    message_box(text, 1, button_list);
}

// Before run_started is set nothing is saved, so stopping at the link test leaves the stored
// settings alone.
void abort_work() {
    if (run_started) save_run_settings();
    close_all_db();
    free(graph_buffer);
    // Cleared so that nothing run during the exit can use or free the buffer again.
    graph_buffer = nullptr;
    exit_program_code(1);
}

// The values repeat the initialisers at the top, so change both together. graph_buffer keeps its
// memory and its pointer.
void reset_state() {
    com_port = 0;
    emulation = EMU_INSTRUMENT;
    graph_scale = 1.0f;
    value_format = 7.3f;
    graph_points = -1;
    run_started = 0;
}
