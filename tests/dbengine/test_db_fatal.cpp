// The engine's fatal ends: each message, all areas closed, a non-zero exit code.
#include "db_test_util.h"

namespace {

// Adds nothing to DbTest; each test makes its own tables, so a case can be changed without
// touching the others.
class DbFatal : public DbTest {};

TEST_F(DbFatal, Messages) {
    const char* codes[3] = {"N   ", "F   ", "A10 "};
    // One fatal end: the steps that lead to it, and the whole text expected, area, field and value
    // included.
    struct fc {
        std::function<void()> run;
        const char* message;
    };
    // The helpers are captured by copy down the chain, so each stored case carries its own codes
    // and can run by itself.
    auto open_empty = [codes] { create_db("t.dtk", 3, codes); open_db("t.dtk"); };
    // The appended record matters: on an empty table the accessors end with the empty-table
    // message, so the type and field checks would not be reached.
    auto open_one = [open_empty] { open_empty(); append_blank(); };
    // A type mismatch prints the value the caller's variable held before the call, also for a
    // read: v = 17 gives "значение:17". That is why the variables in those cases are set first.
    std::vector<fc> cases = {
        {[] { select_area(1); int16_t v; getN(1, &v); }, "(getN) Не открыта база данных!"},
        {[] { select_area(2); putStr(1, "x"); }, "(putStr) Не открыта база данных!"},
        {[open_empty] { open_empty(); float v; getF(2, &v); }, "(getF) Попытка считывания из пустой базы!"},
        {[open_empty] { open_empty(); putL(1, 5); }, "(putL) Попытка записи в пустую базу!"},
        {[open_one] { open_one(); int16_t v = 17; getN(2, &v); }, "(getN) Нарушение типов! Область:1, поле:2, значение:17, требует:F"},
        {[open_one] { open_one(); putF(1, 2.5f); }, "(putF) Нарушение типов! Область:1, поле:1, значение:2.500000, требует:N"},
        {[open_one] { open_one(); char b[11] = "abc"; getStr(1, b); }, "(getStr) Нарушение типов! Область:1, поле:1, значение:abc, требует:N"},
        {[open_one] { open_one(); double v = 0; getE(3, &v); }, "(getE) Нарушение типов! Область:1, поле:3, значение:0.000000, требует:A"},
        {[open_one] { open_one(); int16_t v; getN(4, &v); }, "(getN) Нет такого поля! Область:1, поле:4"},
        {[open_one] { open_one(); putN(0, 1); }, "(putN) Нет такого поля! Область:1, поле:0"},
        // After a skip on an empty table there is no record to write to.
        {[open_empty] { open_empty(); skip(1); putN(1, 1); }, "(putN) Попытка записи в пустую базу!"},
        {[] { select_area(20); }, "Нет рабочей области 20!"},
        {[] { close_db_area(-1); }, "Нет рабочей области -1!"},
        {[] { open_db("none.dtk"); }, "Не могу открыть базу данных none.dtk!"},
        {[] { check_db("none.dtk", 0, nullptr); }, "Не могу открыть базу данных none.dtk для проверки!"},
        {[codes] { create_db("no/such/dir/t.dtk", 3, codes); }, "Не могу создать базу данных no/such/dir/t.dtk!"},
        {[] { append_blank(); }, "Не открыта база данных!"},
        // Records composed in memory check their fields as the accessors do.
        {[open_one] { open_one(); db_record r; r.putN(2, 5); }, "(putN) Нарушение типов! Область:1, поле:2, значение:5, требует:F"},
        {[open_one] { open_one(); db_record r; float v = 1; r.getF(4, &v); }, "(getF) Нет такого поля! Область:1, поле:4"},
        {[open_empty] { open_empty(); db_record r; write_record(r); }, "(write_record) Попытка записи в пустую базу!"},
        {[open_empty] { open_empty(); db_record r; r.read(); }, "(read_record) Попытка считывания из пустой базы!"},
        {[] { db_record r; }, "(db_record) Не открыта база данных!"},
        {[open_one] {
             open_one();
             // The record takes the layout of the table current here, N, F, A10 of t.dtk.
             // Appending it to u.dtk, which has only N and F, must end instead of writing bytes of
             // the wrong length.
             db_record r;
             const char* other[2] = {"N   ", "F   "};
             create_db("u.dtk", 2, other);
             // A second area keeps t.dtk open, so this end has two tables to close.
             select_area(2);
             open_db("u.dtk");
             append_record(r);
         },
         "(append_record) Запись не подходит к базе данных u.dtk!"},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        // Several cases call the engine without selecting an area, and the expected texts name
        // area 1.
        select_area(1);
        EXPECT_EQ(fatal_of(cases[i].run), cases[i].message);
        EXPECT_EQ(free_area(), 0);   // every area was closed
        db_reset_for_tests();
    }
}

// A read past the records of an empty table is no fatal end once skip has moved the position,
// while a write there still is, as the putN case after a skip above shows.
TEST_F(DbFatal, ReadOfAMissingRecordGivesBlanks) {
    const char* codes[2] = {"N   ", "A10 "};
    create_db("t.dtk", 2, codes);
    open_db("t.dtk");
    skip(1);   // current record 1 of none
    // Not zero, so the 0 expected below can only come from getN.
    int16_t v = 5;
    char b[11];
    getN(1, &v);
    getStr(2, b);
    EXPECT_EQ(v, 0);
    EXPECT_STREQ(b, "          ");
    // 33 bytes are the header of a two-field table alone: the reads added no record.
    EXPECT_EQ(slurp("t.dtk").size(), 33u);
}

}  // namespace
