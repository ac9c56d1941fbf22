// The clock: the virtual clock moves only when the program waits.
#include <ctime>

#include "fixture.h"

namespace {

double real_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST_F(machine_test, virtual_delay_costs_no_real_time) {
    ASSERT_TRUE(pc_clock_is_virtual());
    long cal0 = calendar_seconds();
    double t0 = real_seconds();
    delay(20000);
    EXPECT_LT(real_seconds() - t0, 2.0);
    EXPECT_EQ(pc_millis(), 20000u);
    EXPECT_EQ(bios_ticks(), 364u);   // 20 s x 18.2
    EXPECT_EQ(calendar_seconds() - cal0, 20);
}

TEST_F(machine_test, bios_ticks_are_floored) {
    const struct {
        uint64_t us;
        uint32_t ticks;
    } cases[] = {{0, 0}, {54945, 0}, {54946, 1}, {1000000, 18}, {3600000000ull, 65520}, {86400000000ull, 1572480}};
    uint64_t at = 0;
    for (const auto& c : cases) {
        pc_clock_advance_us(c.us - at);
        at = c.us;
        EXPECT_EQ(bios_ticks(), c.ticks) << c.us;
    }
}

TEST_F(machine_test, virtual_clock_stands_still_without_waits) {
    uint64_t t = pc_micros();
    cputs("work");
    for (int i = 0; i < 1000; i++) (void)pc_key_by_name("F1");
    EXPECT_EQ(pc_micros(), t);
    pc_clock_set_us(t + 500);
    pc_clock_set_us(t);   // never backwards
    EXPECT_EQ(pc_micros(), t + 500);
}

TEST_F(machine_test, polling_loops_move_the_virtual_clock) {
    start_with_script("wait 100000\n");
    // A loop that waits for two ticks by polling the keyboard ends.
    uint32_t start = bios_ticks();
    int polls = 0;
    while (bios_ticks() - start < 2 && polls < 1000000) {
        kbhit();
        polls++;
    }
    EXPECT_EQ(polls, 110);   // 2 ticks = 109.9 ms, 1 ms a poll
    int b, x, y;
    uint64_t before = pc_millis();
    bios_shift_state();
    bios_key_ready();
    EXPECT_EQ(pc_millis() - before, 2u);
    // Mouse reads cost time only in a loop that draws nothing between them: the
    // reads of drawing routines (to hide the pointer) are free.
    mouse_get(&b, &x, &y);
    before = pc_millis();
    mouse_get(&b, &x, &y);
    mouse_get(&b, &x, &y);
    EXPECT_EQ(pc_millis() - before, 2u);
    for (int i = 0; i < 50; i++) {
        put_cell(1, 1, 'x', 7);
        mouse_get(&b, &x, &y);
    }
    EXPECT_EQ(pc_millis() - before, 2u);
}

TEST_F(machine_test, date_and_time_follow_the_virtual_calendar) {
    dos_date_t d0;
    dos_time_t t0;
    dos_get_date(&d0);
    dos_get_time(&t0);
    EXPECT_GE(d0.year, 2024);
    EXPECT_GE(d0.month, 1);
    EXPECT_LE(d0.month, 12);
    long secs0 = t0.hour * 3600L + t0.minute * 60 + t0.second;
    delay(61000);
    dos_time_t t1;
    dos_get_time(&t1);
    long secs1 = t1.hour * 3600L + t1.minute * 60 + t1.second;
    EXPECT_EQ((secs1 - secs0 + 86400) % 86400, 61);
    EXPECT_GE(t1.hundredths, 0);
    EXPECT_LE(t1.hundredths, 99);
}

TEST_F(machine_test, real_clock_delay_sleeps) {
    setenv("KORVAN_CLOCK", "real", 1);
    pc_init("pctest", PC_DISPLAY_WINDOW);
    ASSERT_FALSE(pc_clock_is_virtual());
    pc_clock_advance_us(10000000);   // no effect on a real clock
    uint64_t t = pc_micros();
    EXPECT_LT(t, 1000000u);
    delay(20);
    EXPECT_GE(pc_micros() - t, 20000u);
}

TEST_F(machine_test, bad_clock_setting_is_refused) {
    setenv("KORVAN_CLOCK", "fast", 1);
    testing::internal::CaptureStderr();
    EXPECT_THROW(pc_init("pctest", PC_DISPLAY_WINDOW), pc_exit_exception);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("KORVAN_CLOCK='fast'"), std::string::npos) << err;
}

}  // namespace
