// The results table printout to the printer (a file through KORVAN_LPT1), to
// a file and to the preview, compared byte for byte with its layout.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/heating.h"
#include "records/result_table.h"
#include "records_fixture.h"

namespace {

// Each test queues its keys with go_print(), sets the global parameters and tables, calls print()
// and then reads back what was written. The keys must be queued first, because
// print_result_table() takes its answers from the script while it runs.
class ResultTableTest : public RecordsTest {
protected:
    // The base class runs first because lpt_ is built from dir_.
    void SetUp() override {
        RecordsTest::SetUp();
        lpt_ = dir_ + "/lpt.txt";
        // The printer takes its sink anew at its next call.
        printer_close();
        // The last argument makes this replace a KORVAN_LPT1 value already in the environment.
        setenv("KORVAN_LPT1", lpt_.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed here; otherwise
    // later tests would inherit this test's file as their printer.
    void TearDown() override {
        printer_close();
        unsetenv("KORVAN_LPT1");
        RecordsTest::TearDown();
    }
    // Text printing on continuous paper, the date and the element fixed.
    void go_print(const std::string& script) {
        go(script);
        print_mode = 1;
        page_lines = 0;
        // This date and element 14 produce the second line of top_lines, "05.03.1998" and "Cu".
        // Changing either here means changing that line too.
        snprintf(today, sizeof today, "%s", "05.03.1998");
        param[P_ELEMENT] = 14;
        value_format = 7.4f;
    }
    // The printout with the tables in their areas.
    void print() {
        // The furnace program goes into area 0 before the work table is opened. The check below
        // requires area 1 to be current when the printout returns.
        select_area(0);
        open_db("atomizat.dtk");
        open_work_table();
        print_result_table();
        EXPECT_EQ(current_area(), 1);
        // Both areas are closed again so that a test can call print() several times, as the two
        // later tests do.
        close_db_area(0);
        close_db_area(1);
    }
    // The last line gets its CR LF too, so two results can be joined with + and still match a
    // continuous printout.
    static std::string lines(const std::vector<const char*>& v) {
        std::string s;
        for (const char* l : v) s += std::string(l) + "\r\n";   // a printed line ends with CR LF
        return s;
    }
    // Nothing in print() itself closes the printer, so the comparison relies on the text having
    // reached the file by the time print_result_table() returns.
    std::string printed() const { return korvan_test::slurp(lpt_); }
    std::string lpt_;
};

// The widths of the eleven columns are 2, 3, 10, 3, 2, 3, 3, 6, 7, 7 and 1. With twelve borders
// that makes 59 characters, and every table row below has to keep to them.
const char* const top_lines[] = {
    " ",
    " Дата: 05.03.1998  Елемент: Cu ",
    " ",
    "       ТАБЛИЦА РЕЗУЛЬТАТОВ ИЗМЕРЕНИЯ",
    "╔══╤═══╤══════════╤═══╤══╤═══╤═══╤══════╤═══════╤═══════╤═╗",
};
const char rule_line[] = "╟──┼───┼──────────┼───┼──┼───┼───┼──────┼───────┼───────┼─╢";
const char bottom_line[] = "╚══╧═══╧══════════╧═══╧══╧═══╧═══╧══════╧═══════╧═══════╧═╝";

}  // namespace

TEST_F(ResultTableTest, TableWithConditionsAndFurnaceProgram) {
    // The printer, then "Да " to the conditions question.
    go_print("key Enter\nkey Down\nkey Enter\n");
    // The rows cover the special cells. A value of -10 prints as blank, while a cup of 0 prints as
    // 0 and a deviation of 0 as 0.0000. Type 4 adds its standard number, so 3 gives "Г3" and 12
    // gives "Г12". The concentration -4900 comes out as "<100.0", and 12.5 as "12.500" to fill six
    // places. The done flag gives the √ in the last column.
    add_table({
        {"A1", 1, 3, 1.2345f, 0.1234f, 0.0056f, 1, 0, 1.0f, 5, 20, 2},
        {"ST3", 4, 2, 2.0f, 0.2f, -10.0f, 0, 3, 1.0f, -10, -10, -10},
        {"ST12", 4, 1, 12.5f, 1.5f, 0.01f, 1, 12, 1.0f, 44, 5, 1},
        {"B/2", 1, 1, -4900.0f, 0.001f, 0.0f, 1, 0, 1.0f, 0, 5, 1},
        {"Ср.1-4", 6, -10, -10.0f, -10.0f, -10.0f, 1, 0, 1.0f, -10, -10, -10},
    });
    // Fields are numbered from 1, hence f + 1. In the second field 1 prints П, 2 prints Б and 0
    // stays blank; a 1 in the last three fields prints √. The third record is blank throughout but
    // still gets its line, numbered 3.
    append_to("atomizat.dtk", 3, [](int i) {
        static const int16_t steps[3][7] = {{500, 1, 30, 10, 1, 0, 0}, {2200, 2, 5, -10, 0, 0, 1}, {-10, 0, -10, -10, 0, 0, 0}};
        for (int f = 0; f < 7; f++) putN((int16_t)(f + 1), steps[i][f]);
    });
    // Some parameters select a wording and others print as numbers: the delay 2, time 5, smoothing
    // 3 and median 4 appear unchanged in the conditions.
    const std::pair<int, int16_t> words[] = {
        {P_METHOD, 0},    {P_ATOMIZER, 0}, {P_DOSING, 1}, {P_QUANTITY, 1}, {P_PROCESSING, 0},
        {P_DELAY, 2},     {P_TIME, 5},     {P_SMOOTHING, 3}, {P_MEDIAN, 4}, {P_UNITS, 0},
        {P_GRAPH, 1},     {P_CALIBRATION, 0},
    };
    for (const auto& [w, v] : words) param[w] = v;
    tube_cycles = 17;
    // The values are positional, so reordering the fields of uslov would silently shift them.
    // 324.7 is expected as "324.70", and the 2 after signal 3 selects the sensitivity "5:1".
    uslov = {1, 1, 2, 324.75f, 324.7f, 1, 12, 3, 2, 0};
    print();

    std::string want = lines({top_lines[0], top_lines[1], top_lines[2], top_lines[3], top_lines[4]}) + lines({
        "║No│Ном│  Шифр    │Тип│До│Кол│Кол│Концен│Оптич. │  СКО  │ ║",
        "║пп│ст.│  пробы   │рас│за│доз│изм│ мкг/л│плот.Б │  Б    │ ║",
        rule_line,
        "║ 1│  5│A1        │ А │20│ 2 │ 3 │1.2345│ 0.1234│ 0.0056│√║",
        "║ 2│   │ST3       │ Г3│  │   │ 2 │2.0000│ 0.2000│       │ ║",
        "║ 3│ 44│ST12      │Г12│ 5│ 1 │ 1 │12.500│ 1.5000│ 0.0100│√║",
        "║ 4│  0│B/2       │ А │ 5│ 1 │ 1 │<100.0│ 0.0010│ 0.0000│√║",
        "║ 5│   │Ср.1-4    │ С │  │   │   │      │       │       │√║",
        bottom_line,
        " ",
        " ",
        "     УСЛОВИЯ ПРОВЕДЕНИЯ ИЗМЕРЕНИЯ",
        " ",
        "  Метод измерения ............ АБСОРБЦИОННЫЙ",
        "  Атомизатор .................  ЭТА ",
        "  Режим дозирирования ........ РУЧНОЙ ",
        "  Измеряемая величина ........ КОНЦЕНТРАЦИЯ        ",
        "  Параметр измерения ......... АМПЛИТУДА ПИКА  ",
        "  Задержка начала измерения, c 2",
        "  Время измерения, с ......... 5",
        "  Постоянная сглаживания ..... 3",
        "  Постоянная фильтра ......... 4",
        "  Единицы измерения .......... мкг/л",
        "  График атомизации .......... да ",
        "  Метод градуировки .......... ГРАД.РАСТВОРОВ",
        " ",
        " ",
        "         РЕЖИМ БЛОКА СПЕКТРАЛЬНОГО",
        "╔════════════════════════════════════════════╗",
        "║Осветительная система ......... Двухлучевая ║",
        "║Компенс. неселективных помех ..  Да         ║",
        "║Дифракционная решетка ......... 2           ║",
        "║Длина волны, нм ............... 324.75      ║",
        "║Деления барабана, нм........... 324.70      ║",
        "║Тип лампы ..................... ЛПК         ║",
        "║Ток лампы, мА ................. 12          ║",
        "║Сигнал ........................ 3           ║",
        "║Чувствительность ..............  5:1        ║",
        "╚════════════════════════════════════════════╝",
        " ",
        " ",
        "              ТАБЛИЦА ПАРАМЕТРОВ АТОМИЗАТОРА",
        " ",
        "Цикл атомизации установленной кюветы: 17",
        "╔═══╤═════════╤═══════╤══════════╤══════╤═════╤═════╤═════╗",
        "║Шаг│Температ.│  Вид  │Время наг-│ Газ  │Вып. │Вып. │Реги-║",
        "║   │ град.С  │нагрева│ рева,сек │ л/ч  │при  │для  │стр. ║",
        "║   │[40-3070]│ [П/Б] │ [0-999]  │[0-30]│конц.│модиф│сигн.║",
        "╠═══╪═════════╪═══════╪══════════╪══════╪═════╪═════╪═════╣",
        "║ 1 │   500   │   П   │     30   │  10  │  √  │     │     ║",
        "║ 2 │  2200   │   Б   │      5   │      │     │     │  √  ║",
        "║ 3 │         │       │          │      │     │     │     ║",
        "╚═══╧═════════╧═══════╧══════════╧══════╧═════╧═════╧═════╝",
        " ",
        " ",
    });
    // The comparison is on the raw CP866 bytes; the conversion only makes a failure message
    // readable.
    EXPECT_EQ(printed(), want) << cp866_to_utf8(printed());
}

TEST_F(ResultTableTest, HeadingsByMethodAndQuantityWithoutConditions) {
    // Three printouts, each to the printer with "Нет" to the question.
    go_print("key Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n");
    struct heading {
        int16_t method, processing, units, quantity;
        const char* first;
        const char* second;
    };
    // Processing 1 turns "Б" into "Бс" in both headings, while 2 keeps "Б". Units 1 gives "мг/л"
    // and 0 gives "мкг/л". The last case, method 1 with quantity 2, expects the emission level and
    // no unit under the deviation.
    const heading cases[] = {
        {0, 1, 1, 0, "║No│Ном│  Шифр    │Тип│До│Кол│Кол│Концен│Оптич. │  СКО  │ ║",
         "║пп│ст.│  пробы   │рас│за│доз│изм│ мг/л │плот.Бс│  Бс   │ ║"},
        {0, 2, 0, 0, "║No│Ном│  Шифр    │Тип│До│Кол│Кол│Концен│Оптич. │  СКО  │ ║",
         "║пп│ст.│  пробы   │рас│за│доз│изм│ мкг/л│плот.Б │  Б    │ ║"},
        {1, 0, 0, 2, "║No│Ном│  Шифр    │Тип│До│Кол│Кол│Концен│Уровень│  СКО  │ ║",
         "║пп│ст.│  пробы   │рас│за│доз│изм│ мкг/л│эмиссии│       │ ║"},
    };
    // Each pass uses up two of the six Enter keys, one for the destination and one for the
    // question, so a new case needs two more.
    for (const heading& c : cases) {
        param[P_METHOD] = c.method;
        param[P_PROCESSING] = c.processing;
        param[P_UNITS] = c.units;
        param[P_QUANTITY] = c.quantity;
        // Emptying the file keeps the previous case's printout out of this comparison.
        std::ofstream(lpt_, std::ios::trunc).close();
        print();
        // An empty table: the headings and the closing line, no rows.
        EXPECT_EQ(printed(), lines({top_lines[0], top_lines[1], top_lines[2], top_lines[3], top_lines[4], c.first,
                                    c.second, rule_line, bottom_line, " "}))
            << cp866_to_utf8(printed());
    }
}

// The first six script steps serve the first print(): destination, file name and "Да". The
// remaining four are left for the second.
TEST_F(ResultTableTest, FlameTableToAFileAndThePreview) {
    // To a file (the start directory) with the conditions; then to the preview.
    go_print("key Down\nkey Enter\ntext out.txt\nkey Enter\nkey Down\nkey Enter\n"
             "key Down\nkey Down\nkey Enter\nkey Enter\n");
    add_rows(1);
    // Atomizer 1 is the flame and method 1 is emission, which the checks on out.txt below depend
    // on.
    param[P_ATOMIZER] = 1;
    param[P_QUANTITY] = 0;
    param[P_METHOD] = 1;
    // This marker text shows whether the file output touches the preview file.
    write_file("preview.dtk", "an earlier preview");
    print();
    std::string out = korvan_test::slurp(top_ + "/out.txt");
    // Finding this heading proves the conditions were printed, so the missing furnace table below
    // cannot be explained by an empty file. The search is case-sensitive, so the "Атомизатор" line
    // does not match "АТОМИЗАТОРА".
    EXPECT_NE(out.find("РЕЖИМ БЛОКА СПЕКТРАЛЬНОГО"), std::string::npos) << cp866_to_utf8(out);
    EXPECT_EQ(out.find("АТОМИЗАТОРА"), std::string::npos) << "no furnace program with the flame";
    // The \n must follow the text directly, so lines in the file end with LF alone, unlike the CR
    // LF of the printer.
    EXPECT_NE(out.find("  Атомизатор ................. ПЛАМЯ\n"), std::string::npos);
    EXPECT_NE(out.find("  Единицы измерения .......... \n"), std::string::npos) << "emission: no unit";
    EXPECT_EQ(read_file("preview.dtk"), "an earlier preview") << "a file output leaves another preview alone";
    EXPECT_EQ(printed(), "");

    print();
    // The marker file still existed before this second print(), so its absence now shows a real
    // deletion.
    EXPECT_FALSE(exists("preview.dtk")) << "the preview is deleted after it is shown";
}
