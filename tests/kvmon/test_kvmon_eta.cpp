// The atomizer console: the set-up bytes of each heating test, the readout
// blocks, and the stop command on every way out once the heating has started.
#include "kv_eta.h"
#include "kvmon_fixture.h"

using namespace kvtest;

namespace {

// After its last key a script gives Esc for ever, and a block reads every key
// waiting: the scripts hold back after the blank so that it is the last key.
class KvEta : public Roz {
protected:
    // The bytes sent, split into the set-up up to and with 0x88, the readings
    // (0x19 and the mode, counted) and what follows them.
    struct split {
        std::vector<uint8_t> setup, rest;
        int readings = 0;
    };
    // For test U the parts are 26 .. 88, then n pairs 19 04, then the stop byte 04. The set-up
    // also holds 0x19 and the mode, but pairs are counted only after 0x88, so it is not taken for
    // a reading. If 0x88 was never sent, everything lands in setup and the other parts stay empty.
    // A wrong mode gives zero readings and moves them all into rest.
    split split_wire(uint8_t mode) const {
        std::vector<uint8_t> w = sent();
        split s;
        size_t i = 0;
        while (i < w.size() && w[i] != 0x88) s.setup.push_back(w[i++]);
        if (i < w.size()) s.setup.push_back(w[i++]);
        // Looking one byte ahead keeps a lone 0x19 at the end inside the vector and leaves it for
        // rest, where the comparison with the expected bytes will expose it.
        while (i + 1 < w.size() && w[i] == 0x19 && w[i + 1] == mode) {
            s.readings++;
            i += 2;
        }
        // The cast gives the iterator the signed offset it expects; size_t would be an implicit
        // sign conversion.
        s.rest.assign(w.begin() + long(i), w.end());
        return s;
    }
    // The search resumes one character after each hit, so overlapping hits count as well.
    int count(const std::string& hay, const std::string& needle) const {
        int n = 0;
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) n++;
        return n;
    }
};

}  // namespace

TEST_F(KvEta, EachTestSendsItsSetUpThenReadsUntilTheBlankKey) {
    struct setup_case {
        const char* name;
        std::vector<std::string> dialogue;
        // The byte sent after 0x19, both in the set-up and in each reading. Answering yes to the
        // interlock adds 0x80: F is 0x02 without it and 0x82 with it.
        uint8_t mode;
        std::vector<uint8_t> setup;   // with 0x88
        const char8_t* shows;
    };
    // Words go out low byte first: angle 0100 is 26 00 01. After it come 1D with the period, 19
    // with the mode, 2E with the valve byte, then FF and 88. P and A ask for a power in place of
    // the angle: they put 22 and the power in front and send the angle as 4000. The default gas of
    // 15 gives valve byte 00.
    const setup_case cases[] = {
        {"U: a small angle raised to 0100", {"key u", "text 0050", "key Enter", "key Enter", "key Enter", "key n"}, 0x04,
         {0x26, 0x00, 0x01, 0x1D, 0x00, 0x19, 0x04, 0x2E, 0x00, 0xFF, 0x88},
         u8" ETA> U  Угол ? 0100  Обдув ? 15  Пропуск ? 00  Блокировка (Y/N) ? N"},
        {"F: gas 20 gives valve byte 0b, period 3, interlock",
         {"key f", "key Enter", "key Del", "text 20", "key Enter", "key 3", "key Enter", "key y"}, 0x82,
         {0x26, 0x00, 0x40, 0x1D, 0x03, 0x19, 0x82, 0x2E, 0x0B, 0xFF, 0x88},
         u8"Угол ? 4000  Обдув ? 20  Пропуск ? 03  Блокировка (Y/N) ? Y"},
        {"W: an angle below 1100 becomes 3800", {"key w", "text 1000", "key Enter", "key Enter", "key Enter", "key n"},
         0x10, {0x26, 0x00, 0x38, 0x1D, 0x00, 0x19, 0x10, 0x2E, 0x00, 0xFF, 0x88}, u8" ETA> HEAT=0x10."},
        {"C: any key but N means interlock", {"key c", "text 2000", "key Enter", "key Enter", "key Enter", "key x"},
         0xA0, {0x26, 0x00, 0x20, 0x1D, 0x00, 0x19, 0xA0, 0x2E, 0x00, 0xFF, 0x88}, u8" ETA> HEAT=0xa0."},
        {"I", {"key i", "key Enter", "key Enter", "key Enter", "key N"}, 0x40,
         {0x26, 0x00, 0x40, 0x1D, 0x00, 0x19, 0x40, 0x2E, 0x00, 0xFF, 0x88}, u8" ETA> HEAT=0x40."},
        {"P: a power above 0400 becomes 0010", {"key p", "text 0800", "key Enter", "key Enter", "key Enter", "key y"},
         0x8D, {0x22, 0x10, 0x00, 0x26, 0x00, 0x40, 0x1D, 0x00, 0x19, 0x8D, 0x2E, 0x00, 0xFF, 0x88},
         u8" ETA> P  Мощность ? 0010"},
        {"A", {"key a", "text 0100", "key Enter", "key Enter", "key Enter", "key n"}, 0x31,
         {0x22, 0x00, 0x01, 0x26, 0x00, 0x40, 0x1D, 0x00, 0x19, 0x31, 0x2E, 0x00, 0xFF, 0x88},
         u8" ETA> HEAT=0x31. SPACE - останов программы."},
    };
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case, so that the byte log and the counts of starts and stops below
        // belong to this case alone.
        com1 = std::make_unique<sim_peer>();
        std::vector<std::string> keys = {"key e"};
        keys.insert(keys.end(), c.dialogue.begin(), c.dialogue.end());
        // The first wait lets readings run before the blank arrives. The second holds back the Esc
        // that follows the script's end, so that the blank is the last key its block sees, and the
        // dump then saves the screen.
        keys.insert(keys.end(), {"wait 300", "key Space", "wait 1000", "dump @/s.txt"});
        run(keys);
        split w = split_wire(c.mode);
        EXPECT_EQ(hex_bytes(w.setup), hex_bytes(c.setup));
        // How many blocks fit into the wait depends on timing, so no exact number is expected: at
        // least one reading, and no block cut short by the key.
        EXPECT_GT(w.readings, 0);
        EXPECT_EQ(w.readings % 64, 0) << "whole blocks of 64 readings";
        // One stop byte and nothing behind it: no reading may follow the stop, and the stop may
        // not be repeated.
        EXPECT_EQ(hex_bytes(w.rest), "04 ");
        // The same thing seen from the controller's side: the heating was switched on once,
        // switched off once, and is off at the end.
        const sim_heating& h = com1->model.heating();
        EXPECT_FALSE(h.on);
        EXPECT_EQ(h.starts, 1u);
        EXPECT_EQ(h.stops, 1u);
        std::string s = read_file("s.txt");
        EXPECT_TRUE(has(s, U(c.shows))) << s;
        pc_reset_for_tests();
    }
}

// Esc is tried at the first question, at later ones and at the interlock question. That last one
// matters because other keys than N mean yes there, so Esc has to be told apart before the answer
// is taken. An empty log also proves that no part of the set-up goes out while questions are still
// open.
TEST_F(KvEta, EscInTheDialogueSendsNothing) {
    const std::vector<std::string> dialogues[] = {
        {"key u", "key Esc"},
        {"key u", "key Enter", "key Esc"},
        {"key p", "key Enter", "key Enter", "key Esc"},
        {"key a", "key Enter", "key Enter", "key Enter", "key Esc"},
    };
    for (const auto& d : dialogues) {
        // The dialogues have 2, 3, 4 and 5 keys, so the size alone identifies the failing one.
        SCOPED_TRACE(d.size());
        com1 = std::make_unique<sim_peer>();
        std::vector<std::string> keys = {"key e"};
        keys.insert(keys.end(), d.begin(), d.end());
        run(keys);
        EXPECT_TRUE(sent().empty()) << hex_bytes(sent());
        pc_reset_for_tests();
    }
}

TEST_F(KvEta, BlocksShowMinimumMaximumMeanAndTheirNumber) {
    // A blank followed by another key in the same block does not stop the test,
    // and Esc does not either: only the blank does.
    run({"key e", "key f", "key Enter", "key Enter", "key Enter", "key n", "wait 100", "key Space", "key Esc",
         "wait 600", "key Space", "wait 1000", "dump @/s.txt"});
    split w = split_wire(0x02);
    // The blank and Esc sent together must leave the test running, so at least one more block has
    // to follow the one that read them: two blocks of 64 make 128.
    EXPECT_GE(w.readings, 128);
    std::string s = read_file("s.txt");
    // F: two rows, current above voltage, the block number on the first row.
    std::vector<std::string> rows;
    // Relies on the dump ending each row, the last one too, with a newline: at moves to nl + 1,
    // which for a missing newline would be 0 again.
    for (size_t at = 0; at < s.size();) {
        size_t nl = s.find('\n', at);
        rows.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    // -1 means not found. The loop does not stop at a hit, so the lowest matching row on the
    // screen wins.
    int first = -1;
    for (size_t r = 0; r < rows.size(); r++)
        if (has(rows[r], U(u8"      Минимум тока  = "))) first = int(r);
    // These two checks must abort the test, because the lines below use first and first + 1 as
    // indexes.
    ASSERT_GE(first, 0) << s;
    ASSERT_LT(first + 1, int(rows.size()));
    std::string cur = rows[size_t(first)], volt = rows[size_t(first) + 1];
    EXPECT_EQ(volt.rfind(U(u8"      Минимум напр. = "), 0), 0u) << "the next prompt comes below the readout\n" << s;
    // The number on the screen must agree with the wire: 128 readings, for example, have to appear
    // as " 02".
    int blocks = w.readings / 64;
    char num[16];
    snprintf(num, sizeof num, " %02d", blocks);
    EXPECT_TRUE(has(cur, num)) << cur;
    EXPECT_FALSE(has(volt, num)) << volt;
    EXPECT_EQ(row(1).size(), 80u);
}

// Whatever goes wrong, the same ending is required: the error text, one stop byte and a controller
// that no longer heats. The tests differ in which statuses they name and in how they treat a wrong
// tag, hence one row for each combination.
TEST_F(KvEta, FailuresAfterTheStartStopTheHeating) {
    struct fail_case {
        const char* name;
        const char* test;          // the test's key
        const char* interlock;     // the answer
        uint8_t mode;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they get
        // the model to change as their argument.
        void (*fault)(sim_model&);
        // Texts that must be found in this order, though other output may stand between them.
        std::vector<const char8_t*> shows;
        std::string after;         // bytes after the readings
        bool drained;              // the HEAT line follows what came after the stop
    };
    // Status 0xA0 appears twice because its text depends on the test: A names the converter, while
    // U falls back to the general error with the code behind it. The wrong-tag rows likewise
    // differ in whether a line with the expected and the received tag follows.
    const fail_case cases[] = {
        {"U: overheat status", "key u", "key n", 0x04, [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0x88, 1); },
         {u8" ROZ> Перегрев или разрушение стоек! 88"}, "04 ", false},
        {"A: ADC not ready", "key a", "key n", 0x31, [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0xA0, 1); },
         {u8" ROZ> Нет готовности АЦП! a0"}, "04 ", false},
        {"U: the same status has no text of its own", "key u", "key n", 0x04,
         [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0xA0, 1); }, {u8" ROZ> Ошибка! a0"}, "04 ", false},
        {"P: gas pressure on the angle", "key p", "key n", 0x0D,
         [](sim_model& m) { m.fault_reply_byte(0x19, 3, 0x84, 1); }, {u8" ROZ> Пониженое давление защитного газа! 84"},
         "04 ", false},
        {"W: wrong tag, drained", "key w", "key n", 0x10, [](sim_model& m) { m.fault_tag(0, 0x20, 1); },
         {u8" ROZ> Ошибка последовательности сигналов !", u8" ETA> Ожидается 10, принято 20; ",
          u8" ROZ> Нет ответа от контроллера!", u8" ETA> HEAT=0x10."},
         "04 ", true},
        {"F: wrong voltage tag has no detail line", "key f", "key n", 0x02, [](sim_model& m) { m.fault_tag(1, 0x05, 1); },
         {u8" ROZ> Ошибка последовательности сигналов ! 00;", u8" ETA> HEAT=0x02."}, "04 ", true},
        {"P: wrong angle tag, nothing received after the stop", "key p", "key n", 0x0D,
         [](sim_model& m) { m.fault_tag(1, 0x09, 1); }, {u8" ETA> Ожидается 0x08, принято 09; "}, "04 ", false},
        {"A: wrong working tag", "key a", "key n", 0x31, [](sim_model& m) { m.fault_tag(0, 0x11, 1); },
         {u8" ROZ> Ошибка последовательности сигналов!", u8" ETA> Ожидается 0x10, принято 11; "}, "04 ", true},
        {"P: no feedback with the interlock", "key p", "key y", 0x8D,
         [](sim_model& m) {
             // Both power bytes are held at 0 in each reply, so the power reads as zero
             // throughout. With the interlock on this counts as missing feedback;
             // ZeroPowerWithoutInterlockIsShown feeds the same zeros without it and expects them
             // as a plain value.
             m.fault_reply_byte(0x19, 1, 0, 0);
             m.fault_reply_byte(0x19, 2, 0, 0);
         },
         {u8" ROZ> Отсутствует обратная связь!"}, "04 ", false},
        {"U: a line error on a reading", "key u", "key n", 0x04,
         [](sim_model& m) { m.fault_line_errors(0x19, 1, COM_FRAMING, 1); },
         {u8" ROZ> Ошибка кадра последовательного порта при вводе!"}, "04 ", false},
    };
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.name);
        com1 = std::make_unique<sim_peer>();
        // Set before the run, so that the fault is already waiting when the first reading is asked
        // for.
        c.fault(com1->model);
        // Every fault here ends the test in its first block, before the keys are
        // looked at; the blank would end a test that the fault did not end. (No
        // wait in this script: bytes a failed test leaves unread would hold the
        // virtual clock of a waiting key read.)
        run({"key e", c.test, "key Enter", "key Enter", "key Enter", c.interlock, "key Space", "dump @/s.txt"});
        split w = split_wire(c.mode);
        EXPECT_EQ(hex_bytes(w.rest), c.after);
        EXPECT_FALSE(com1->model.heating().on);
        std::string s = read_file("s.txt");
        size_t at = 0;
        for (const char8_t* line : c.shows) {
            size_t f = s.find(U(line), at);
            EXPECT_NE(f, std::string::npos) << U(line) << "\n" << s;
            // The next search starts at this hit, which enforces the order. After a miss the
            // position stays put, so the remaining texts are still checked and reported.
            if (f != std::string::npos) at = f;
        }
        char heat[24];
        snprintf(heat, sizeof heat, " ETA> HEAT=0x%02x.", c.mode);
        // The line is printed once when the heating starts and a second time after the bytes
        // behind a wrong tag have been shown.
        EXPECT_EQ(count(s, heat), c.drained ? 2 : 1) << s;
        pc_reset_for_tests();
    }
}

// A controller that keeps sending after the stop that follows a wrong tag: 0x55
// every `gap_us`, up to 5000 bytes.
struct chatty_peer : serial_fake_peer {
    // Does the real work: set-up, readings and the reply to the stop come from the simulator, and
    // the chatter is only mixed in.
    sim_peer inner;
    uint64_t gap_us;
    bool chatting = false;
    uint64_t next_us = 0;
    // Far above the 256 bytes the console may show, yet finite, so that a console without a limit
    // of its own would still come to an end.
    int left = 5000;
    explicit chatty_peer(uint64_t gap) : gap_us(gap) {}
    void on_init(uint8_t lc, uint64_t now) override { inner.on_init(lc, now); }
    void from_pc(uint8_t b, uint64_t now) override {
        inner.from_pc(b, now);
        // Any 0x04 counts as the stop, so a test with this peer must not send one earlier. W's
        // set-up 26 00 40 1D 00 19 10 2E 00 FF 88 has none, whereas U sends 04 as its mode. A
        // second stop does not restart the schedule.
        if (b == 0x04 && !chatting) {
            chatting = true;
            next_us = now + gap_us;
        }
    }
    int to_pc(uint64_t now, uint16_t* errs) override {
        if (chatting && left > 0 && now >= next_us) {
            // Counted from the previous due time and not from now, so a late poll does not slow
            // the stream down.
            next_us += gap_us;
            left--;
            *errs = 0;
            return 0x55;
        }
        return inner.to_pc(now, errs);
    }
    // Has to report the earlier of the two sources; with the simulator's time alone, a caller
    // waiting for that moment would learn of the chatter too late.
    uint64_t next_ready_us() override {
        uint64_t a = inner.next_ready_us();
        return chatting && left > 0 && next_us < a ? next_us : a;
    }
};

// The showing of what follows a wrong tag ends after 256 bytes, after 3 s, or on
// Esc, and the console goes on.
TEST_F(KvEta, WhatFollowsAWrongTagIsShownWithinBounds) {
    struct drain_case {
        const char* name;
        uint64_t gap_us;
        std::vector<std::string> after;   // keys after the dialogue
        // The ranges follow from the gaps. At 1146 us, 256 bytes take about 0.3 s, so the byte
        // limit comes first, and one of them may be the stop's own reply, hence 255. At 50 ms, 3 s
        // hold about 60 bytes, and the 500 ms before Esc about 10. The slack allows for where the
        // timing starts.
        int min_shown, max_shown;
    } cases[] = {
        {"a fast stream: 256 bytes, the stop's reply among them", 1146, {}, 255, 256},
        {"a slow stream: 3 s of it", 50000, {}, 55, 61},
        {"Esc ends it", 50000, {"wait 500", "key Esc"}, 5, 12},
    };
    for (const drain_case& c : cases) {
        SCOPED_TRACE(c.name);
        chatty_peer peer(c.gap_us);
        peer.inner.model.fault_tag(0, 0x20, 1);
        std::vector<std::string> keys = {"key e", "key w", "key Enter", "key Enter", "key Enter", "key n"};
        keys.insert(keys.end(), c.after.begin(), c.after.end());
        // Longer than the 3 s limit, so the dump cannot come while bytes are still being shown.
        keys.insert(keys.end(), {"wait 5000", "dump @/s.txt"});   // the dump after the showing
        start(keys);
        // Attached after start and before roz_main, which talks to it. The peer lives on this
        // pass's stack, so it must be detached again before the pass ends.
        serial_attach_fake(0, &peer);
        kvroz::roz_main();
        serial_attach_fake(0, nullptr);
        std::string s = read_file("s.txt");
        int shown = count(s, " 55;");
        EXPECT_GE(shown, c.min_shown) << s;
        EXPECT_LE(shown, c.max_shown) << s;
        // The second HEAT line is the proof that the console went on after the showing.
        EXPECT_EQ(count(s, " ETA> HEAT=0x10."), 2) << s;
        pc_reset_for_tests();
    }
}

// The counterpart of the no-feedback failure: the answer n leaves the mode at 0x0D, and zero power
// is then a valid reading. The test therefore runs until the blank and ends with the ordinary
// stop.
TEST_F(KvEta, ZeroPowerWithoutInterlockIsShown) {
    com1->model.fault_reply_byte(0x19, 1, 0, 0);
    com1->model.fault_reply_byte(0x19, 2, 0, 0);
    run({"key e", "key p", "key Enter", "key Enter", "key Enter", "key n", "wait 100", "key Space", "wait 1000",
         "dump @/s.txt"});
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"      Минимум мощн. = 0000 Максимум мощн. = 0000 Средняя мощн. = 0000"))) << s;
    EXPECT_FALSE(has(s, U(u8"обратная связь"))) << s;
    EXPECT_EQ(hex_bytes(split_wire(0x0D).rest), "04 ");
}

// The leading newline in the first two texts ties each help line to the start of a screen row.
TEST_F(KvEta, HelpLines) {
    run({"key e", "key F1", "dump @/s.txt"});
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"\n Help ETA> U   - нагрев с постоянным углом и выдачей измеренной мощности;"))) << s;
    EXPECT_TRUE(has(s, U(u8"\n Help ETA> А   - нагрев с пост. мощн. и выдачей раб. и сравн. сигналов;"))) << s;
    EXPECT_TRUE(has(s, U(u8" ETA> Работа с электротермическим атомизатором."))) << "help keeps the screen\n" << s;
}
