// The owners of the record files: the area guards, the rows read and written
// whole, and the field names against the layouts the data directory is made with.
#include <cstring>
#include <stdexcept>

#include "fixture.h"

namespace {

class TablesTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(false);
        data_dir();
    }
};

}  // namespace

TEST_F(TablesTest, GuardsGiveTheCallersAreaBackOnEveryWayOut) {
    select_area(7);
    {
        area_guard g(AREA_FRONT);
        EXPECT_EQ(current_area(), AREA_FRONT);
    }
    EXPECT_EQ(current_area(), 7);
    try {
        table_scope t(TABL_FILE, AREA_AUX);
        EXPECT_EQ(current_area(), AREA_AUX);
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current_area(), 7);
    EXPECT_LT(db_areas[AREA_AUX].data_handle, 0) << "the table is closed again";

    // Without an area: the first free one, here 0 while 1 holds the work table.
    open_work_table();
    {
        grafic_table t;
        EXPECT_EQ(t.area(), AREA_SCRATCH);
        EXPECT_EQ(current_area(), AREA_SCRATCH);
        EXPECT_GE(db_areas[AREA_SCRATCH].data_handle, 0);
    }
    EXPECT_EQ(current_area(), AREA_WORK_TABLE);
    EXPECT_LT(db_areas[AREA_SCRATCH].data_handle, 0);
}

// Each owner's last field is its layout's, so that a name never points past
// the table or at a field the layout does not have.
TEST_F(TablesTest, FieldNamesCoverTheirLayouts) {
    struct owned {
        const char* table;
        int16_t fields;
    };
    const owned tables[] = {
        {TABL_FILE, TABL_FIELDS},       {GRAFIC_FILE, GRAFIC_FIELDS},   {BAZA_FILE, BAZA_FIELDS},
        {PARAM_FILE, PARAM_FIELDS},     {USLOV_FILE, USLOV_FIELDS},     {NAVECKA_FILE, NAVECKA_FIELDS},
        {VOZD_FILE, VOZD_FIELDS},       {SHIFR_FILE, SHIFR_FIELDS},     {PROGRAM_FILE, TP_FIELDS},
        {KORR_FILE, KORR_FIELDS},       {"protoc.dtk", PROTOC_ELEMENT + PROTOC_COLUMNS - 1},
        {"metodika.dtk", SET_DIR_ID},   {"atom_tbl.dtk", SET_DIR_ID},
    };
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS];
    for (const owned& t : tables)
        EXPECT_EQ(work_table_codes(work_table_number(t.table), codes, ptrs), t.fields) << t.table;
    EXPECT_EQ(layout_codes(POINTS_LAYOUT, codes, ptrs, WORK_TABLE_MAX_FIELDS), GP_FIELDS);
    EXPECT_EQ(layout_codes(prot_layout(1), codes, ptrs, WORK_TABLE_MAX_FIELDS), PROT_NUMBER);
    EXPECT_EQ(layout_codes(prot_layout(2), codes, ptrs, WORK_TABLE_MAX_FIELDS),
              prot_cell_field(2, PROTOC_COLUMNS));
}

// Every field of a row goes into its own field and comes back (a name on a
// field of another type ends the program with the type message).
TEST_F(TablesTest, RowsComeBackAsTheyWereWritten) {
    open_work_table();
    const tabl_row t = {"CODE-1    ", SOL_STANDARD, 3, 1.25f, 0.5f, 0.01f, 1, 2, 4.0f, 7, 20, 2};
    append_record(tabl_record(t));
    const tabl_row tr = tabl_read();
    EXPECT_STREQ(tr.code, t.code);
    EXPECT_EQ(tr.type, t.type);
    EXPECT_EQ(tr.count, t.count);
    EXPECT_EQ(tr.conc, t.conc);
    EXPECT_EQ(tr.value, t.value);
    EXPECT_EQ(tr.sko, t.sko);
    EXPECT_EQ(tr.done, t.done);
    EXPECT_EQ(tr.standard, t.standard);
    EXPECT_EQ(tr.dilution, t.dilution);
    EXPECT_EQ(tr.cup, t.cup);
    EXPECT_EQ(tr.dose, t.dose);
    EXPECT_EQ(tr.doses, t.doses);

    {
        table_scope s(BAZA_FILE, 9);
        append_blank();
        const baza_row b = {"02.03.2026", 14, "R1        ", 0.125f, -4999.5f, 1, 2.5f, 1};
        baza_put(b);
        const baza_row br = baza_read();
        EXPECT_STREQ(br.date, b.date);
        EXPECT_STREQ(br.code, b.code);
        EXPECT_EQ(br.element, b.element);
        EXPECT_EQ(br.value, b.value);
        EXPECT_EQ(br.conc, b.conc);
        EXPECT_EQ(br.units, b.units);
        EXPECT_EQ(br.dilution, b.dilution);
        EXPECT_EQ(br.mark, b.mark);
    }

    {
        table_scope s("protoc.dtk", 9);
        protoc_row h = {2, "Object", 3, 4, {}, {}};
        for (int i = 0; i < PROTOC_COLUMNS; i++) h.format[i] = 8.4f, h.element[i] = (int16_t)(i % 5 - 1);
        h.format[PROTOC_COLUMNS - 1] = 8.6f;
        db_record rec;
        rec.putStr(SET_DIR_NAME, "keeps its name", 15);
        rec.putL(SET_DIR_ID, 5);
        protoc_put(rec, h);
        append_record(rec);
        const protoc_row hr = protoc_read();
        EXPECT_EQ(hr.kind, 2);
        EXPECT_EQ(std::string(hr.text), "Object" + std::string(23, ' '));
        EXPECT_EQ(hr.count, 3);
        EXPECT_EQ(hr.units, 4);
        EXPECT_EQ(memcmp(hr.element, h.element, sizeof h.element), 0);
        EXPECT_EQ(hr.format[PROTOC_COLUMNS - 1], 8.6f);
        int32_t id = 0;
        getL(SET_DIR_ID, &id);
        EXPECT_EQ(id, 5);
    }

    {
        table_scope s(USLOV_FILE);
        const uslov_record u = {1, 1, 2, 324.75f, 325.0f, 2, 15, 3, 4, 1};
        db_record rec;
        rec.putN(USLOV_KEY, 14);
        uslov_put(rec, u);
        append_record(rec);
        rec.read();
        const uslov_record ur = uslov_read(rec);
        EXPECT_TRUE(ur == u) << "field by field, the padding aside";
    }
}

// A measurement written over a longer one keeps the longer curve's tail: only
// the fields of the new row and its points are written.
TEST_F(TablesTest, AShorterCurveKeepsTheFieldsAfterIt) {
    grafic_table t;
    db_record rec;
    rec.putN(GRAFIC_ROW, 3);
    const float long_curve[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    grafic_put(rec, {3, 0, 2, 4, 0.5f, 0.6f, 0.7f, 0.01f, 0.02f, 0.03f}, long_curve);
    append_record(rec);
    rec.read();
    const float short_curve[2] = {9.0f, 8.0f};
    grafic_put(rec, {3, 1, 5, 2, 0.1f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f}, short_curve);
    write_record(rec);
    const grafic_row g = grafic_read();
    EXPECT_EQ(g.row_id, 3);
    EXPECT_EQ(g.number, 1);
    EXPECT_EQ(g.time, 5);
    EXPECT_EQ(g.points, 2);
    EXPECT_EQ(g.mean, 0.3f);
    float curve[4] = {};
    for (int16_t i = 0; i < 4; i++) getF((int16_t)(GRAFIC_CURVE + i), &curve[i]);
    EXPECT_EQ(curve[0], 9.0f);
    EXPECT_EQ(curve[1], 8.0f);
    EXPECT_EQ(curve[2], 3.0f);
    EXPECT_EQ(curve[3], 4.0f);
    grafic_find(3, 1);
    EXPECT_FALSE(eof());
    grafic_find(3, 0);
    EXPECT_TRUE(eof());
}
