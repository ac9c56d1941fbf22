// A method, an atomizer program and a protocol saved by KORVAN5, carried by the
// archiver to an empty archive and from there into a second, new work
// database, and loaded there by KORVAN5: every table comes back byte for byte.
#include <filesystem>
#include <fstream>

#include "e2e.h"
#include "fixture.h"
#include "measure/calibration.h"
#include "records/named_sets.h"
#include "records/protocol.h"
#include "records/records.h"

namespace fs = std::filesystem;

namespace {

class ArchiveRoundTripTest : public K5Test {
protected:
    std::string top() const { return dir_.substr(0, dir_.rfind('/')); }
    void use_work(const std::string& work) const {
        std::ofstream(top() + "/path.cfg", std::ios::binary | std::ios::trunc) << work << "\r\n";
    }
    // The archiver on the work database of path.cfg: each kind opened in turn,
    // the set under the cursor copied (F2) to the other side, and the end.
    void archive(const std::string& arch) const {
        korvan_test::run_result r = korvan_test::run_in(
            "archiver", top(), {"3"},
            "key Enter\nkey Enter\nkey F2\nwait 300\nkey Esc\nkey Down\nkey Enter\nkey F2\nwait 300\nkey Esc\n"
            "key Down\nkey Enter\nkey F2\nwait 300\nkey Esc\nkey Esc\nkey Down\nkey Enter\n",
            {"KORVAN_DRIVE_A=" + arch});
        EXPECT_EQ(r.code, 0) << r.err;
    }
};

TEST_F(ArchiveRoundTripTest, SetsComeBackWholeThroughTheArchive) {
    const std::string arch = top() + "/arch";
    fs::create_directories(arch);
    // The work database: a table of three rows, the element's points, a
    // temperature program and a protocol of two rows.
    start(true, u8s("text Метод\nkey Enter\nkey F2\nwait 300\ntext Программа\nkey Enter\nkey F2\nwait 300\n"
                    "text Протокол\nkey Enter\nkey F2\nwait 300\n"));
    data_dir();
    const std::string work1 = dir_;
    param[P_ELEMENT] = 14;
    param[P_QUANTITY] = 1;
    add_rows(3);
    select_area(3);
    open_grad_file();
    put_grad_point(1, {0.0f, 0.01f, 0.02f, 0.03f});
    put_grad_point(2, {1.0f, 0.21f, 0.42f, 0.23f});
    close_db_area(3);
    select_area(2);
    open_db("atomizat.dtk");
    for (int16_t t : {120, 600, 2300}) {
        append_blank();
        putN(TP_F_TEMP, t);
        putN(TP_F_TYPE, 1);
        putN(TP_F_TIME, 10);
        putN(TP_F_GAS, 5);
        putN(TP_F_AFTER_SAMPLE, 0);
        putN(TP_F_AFTER_MODIFIER, 0);
        putN(TP_F_REGISTRATION, t == 2300 ? 1 : 0);
    }
    {
        static const char* codes[75];
        static char c[75][5];
        for (int i = 0; i < 75; i++) {
            snprintf(c[i], 5, "%s", i == 0 ? "A10 " : i == 1 || i == 74 ? "N   " : i == 73 ? "A19 " : "F   ");
            codes[i] = c[i];
        }
        select_area(3);
        create_db("prot.dtk", 75, codes);
        open_db("prot.dtk");
        for (int r = 1; r <= 2; r++) {
            append_blank();
            putStr(PROT_CODE, r == 1 ? "P1        " : "P2        ", 11);
            putF(PROT_FLOW_CELLS, 1.5f * r);
            putStr(PROT_TEXT, "Name               ", 20);
            putN(PROT_NUMBER, (int16_t)r);
        }
        close_db_area(3);
    }
    prot_elem_count = 1;
    prot_elem_list[0] = 14;
    open_work_table();
    save_metodika();
    select_area(2);
    save_atomizat();
    save_protoc(1, "01.03.2026", 1);
    close_all_db();

    // The archiver on the first database, then on a second, new one.
    restart("");
    use_work(work1);
    archive(arch);
    const std::string work2 = top() + "/second";
    use_work(work2);
    init_data_dir();  // the second database's tables
    dir_ = work2;
    restart("");
    archive(arch);

    // KORVAN5 on the second database loads each set.
    restart("key F2\nwait 300\nkey F2\nwait 300\nkey F2\nwait 300\n");
    init_data_dir();
    dir_ = work2;
    open_work_table();
    load_metodika();
    select_area(2);
    open_db("atomizat.dtk");
    load_atomizat();
    EXPECT_GT(load_protoc(), 0);
    close_all_db();
    for (const char* f : {"tabl.dtk", "atomizat.dtk", "prot.dtk", "14mnk.dtk"}) {
        std::string first = korvan_test::slurp(work1 + "/" + f);
        EXPECT_GT(first.size(), 100u) << f;
        EXPECT_EQ(korvan_test::slurp(work2 + "/" + f), first) << f;
    }
    // The sets arrived in the second database's directories through the archive.
    for (const char* t : {"metodika.dtk", "atom_tbl.dtk", "protoc.dtk"}) {
        select_area(9);
        open_db(t);
        EXPECT_EQ(rec_count(), 1) << t;
        close_db();
    }
    EXPECT_EQ(param[P_ELEMENT], 14) << "the method's parameters name its element";
}

}  // namespace
