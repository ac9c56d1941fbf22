// The flame recording: the zero of 50 readings, the prompt, the delay, the
// recording with its cap of 100 samples a second, the synthetic peak without
// an instrument, and the ways out (Esc, a lost controller, keys that are no Esc).
#include <algorithm>
#include <cmath>

#include "core/heating.h"
#include "core/tp_table.h"
#include "measure_fixture.h"

namespace {

class RecordingTest : public MeasureTest {
protected:
    // The flame buffers of a series, then one recording.
    int16_t record(int seconds) {
        param[P_TIME] = (int16_t)seconds;
        EXPECT_TRUE(alloc_recording(seconds * 150, param[P_LOG_METHOD] == 0));
        return record_signal();
    }
    size_t reads_of(int channel) {
        size_t n = 0;
        for (const adc_read& r : adc_reads_of(peer.model.log())) n += r.channel == channel;
        return n;
    }
    void one_channel(int code) {
        peer.waves = false;
        peer.model.set_adc(2, code);
        param[P_LOG_METHOD] = 1;
        signal_source = SOURCE_ABSORPTION;
    }
};

}  // namespace

TEST_F(RecordingTest, WithoutAnInstrumentAHalfSineOverTheMiddleThird) {
    screen(0, "key Enter\n", false);
    param[P_LOG_METHOD] = 1;
    signal_source = SOURCE_ABSORPTION;
    ASSERT_NE(record(3), 0);
    ASSERT_GT(sample_count, 60);
    const int32_t n = sample_count;
    int32_t first = -1, last = -1, top = 0;
    for (int32_t i = 0; i < n; i++) {
        if (meas_buffer[i] != dark_level) {
            if (first < 0) first = i;
            last = i;
        }
        top = std::max<int32_t>(top, meas_buffer[i]);
    }
    EXPECT_NEAR(first, n / 3, 3) << "the dark level for the first third";
    EXPECT_NEAR(last, 2 * n / 3, 3) << "and again for the last";
    EXPECT_NEAR(top, dark_level + 3200, 5);
}

TEST_F(RecordingTest, ZeroOfFiftyReadingsWithTheHardwareLogarithm) {
    struct row {
        int16_t method;
        double want;
    };
    const row rows[] = {{1, 2047.0 / 4095.0}, {0, (2047.0 - 801.0) / 3294.0 * 0.5}};
    for (const row& r : rows) {
        // The Esc test of the zero drops keys: the prompt's comes later.
        screen(0, "wait 2000\nkey Enter\n", true);
        one_channel(2047);
        param[P_METHOD] = r.method;
        param[P_RANGE] = 2;  // 0.5 B full scale
        zero_compensation = 1;
        zero_level = 0.7f;
        ASSERT_NE(record(1), 0);
        EXPECT_NEAR(zero_level, r.want, 1e-5) << r.method;
        char want[8];
        snprintf(want, sizeof want, "%6.3f", r.want);
        EXPECT_EQ(screen_text(74, 79, 16), want);
        // The prompt keeps the line quiet after the zero.
        std::vector<adc_read> reads = adc_reads_of(peer.model.log());
        size_t zero = 1;
        while (zero < reads.size() && reads[zero].t_us - reads[zero - 1].t_us < 300000) zero++;
        EXPECT_EQ(zero, 50u) << "50 readings for the zero";
        TearDown();
        SetUp();
    }
}

TEST_F(RecordingTest, DelayThenRecordingCappedAtAHundredASecond) {
    // One channel answers about 175 times a second: the cap is reached, and
    // the notice stands for a second.
    screen(0, "key Enter\n", true);
    one_channel(1500);
    param[P_DELAY] = 1;
    uint64_t t0 = pc_millis();
    ASSERT_NE(record(2), 0);
    EXPECT_EQ(sample_count, 200);
    EXPECT_GE(pc_millis() - t0, 4000u) << "1 s of delay, 2 s of recording, 1 s of the notice";
    EXPECT_GT(reads_of(ADC_INFORMATION), 300u) << "the delay reads too, and the readings go on past the cap";
    TearDown();
    SetUp();
    // Two channels stay below it: no notice.
    screen(0, "key Enter\n", true);
    t0 = pc_millis();
    ASSERT_NE(record(2), 0);
    EXPECT_LT(sample_count, 200);
    EXPECT_EQ((size_t)sample_count, reads_of(ADC_WORKING));
    EXPECT_LT(pc_millis() - t0, 2600u);
}

TEST_F(RecordingTest, WaysOut) {
    struct row {
        const char* what;
        bool one, zero, silent;
        int16_t delay_s;
        std::string script;
        int16_t result;
        bool lost_box;  // the script dumps the box "Потеряна связь с контроллером!"
    };
    const row rows[] = {
        // With two channels the zero's and the delay's readings are steps of the
        // live monitor: any key it takes, Esc too, or Alt held ends the recording
        // as a lost controller does.
        {"a key during the two-channel zero", false, true, false, 0, "key a\nwait 300\ndump box.txt\nkey Enter\n", 0, true},
        {"Alt held during the two-channel zero", false, true, false, 0,
         "down Alt\nwait 100\ndump box.txt\nup Alt\nkey Enter\n", 0, true},
        {"Esc during the two-channel zero", false, true, false, 0, "wait 100\nkey Esc\nwait 300\ndump box.txt\nkey Enter\n",
         0, true},
        {"a key during the two-channel delay", false, false, false, 2,
         "key Enter\nwait 500\nkey a\nwait 300\ndump box.txt\nkey Enter\n", 0, true},
        {"Esc during the single-channel zero", true, true, false, 0, "wait 100\nkey Esc\n", 0, false},
        {"Esc during the single-channel delay", true, false, false, 2, "key Enter\nwait 500\nkey Esc\n", 0, false},
        {"the controller silent in the zero", true, true, true, 0, "wait 5000\nkey Enter\n", 0, false},
        {"the prompt refused", false, false, false, 0, "key Down\nkey Enter\n", 0, false},
        {"a key during the recording is dropped", false, false, false, 0, "key Enter\nwait 500\nkey a\n", 1, false},
        {"Esc during the recording", false, false, false, 0, "key Enter\nwait 500\nkey Esc\n", 0, false},
        {"the two-channel zero and delay without a key", false, true, false, 1, "wait 3000\nkey Enter\n", 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        screen(0, r.script, true);
        screen_context = CTX_ROW;
        if (r.one) one_channel(2000);
        zero_compensation = r.zero;
        param[P_DELAY] = r.delay_s;
        zero_level = 0.3f;
        param[P_SMOOTHING] = 4;
        param[P_MEDIAN] = 6;
        if (r.silent) peer.model.fault_silence(true);
        EXPECT_EQ(record(1), r.result);
        EXPECT_EQ(param[P_SMOOTHING], 4) << "the method's widths back on every way out";
        EXPECT_EQ(param[P_MEDIAN], 6);
        if (r.result == 0 && r.zero) {
            EXPECT_EQ(zero_level, 0.3f) << "the zero as it was";
        }
        if (r.result != 0 && r.zero) {
            EXPECT_NE(zero_level, 0.3f);
        }
        if (r.result != 0 && r.zero) {
            EXPECT_GE(reads_of(ADC_WORKING), 50u + (size_t)sample_count);
        }
        if (r.lost_box) {
            EXPECT_NE(script_file("box.txt").find(u8s(msg_table[27])), std::string::npos);
        }
        free_recording();
        TearDown();
        SetUp();
    }
}

// A level far above full scale: every live trace stays inside the signal
// window, and the status panel and the table above it stay as they were.
TEST_F(RecordingTest, TracesAboveFullScaleStayInsideTheSignalWindow) {
    struct row {
        const char* what;
        const char* script;
    };
    const row rows[] = {{"the live monitor", ""}, {"a heating step", ""}, {"the flame recording", "key Enter\n"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        screen(1, r.script, true);
        // A 10-bit board's scale on the 12-bit simulator: about 340 %, the traces
        // near the top of the status panel.
        spectro_type = 1;
        peer.waves = false;
        peer.model.set_adc(0, 3500);
        peer.model.set_adc(1, 3500);
        auto above_window = [] {
            std::vector<int> v;
            for (int y = 0; y <= cell_bottom(10); y++)
                for (int x = cell_left(49); x <= cell_right(80); x++) v.push_back(getpixel(x, y));
            return v;
        };
        const std::vector<int> before = above_window();
        int points = 0;
        if (r.script[0]) {
            ASSERT_NE(record(2), 0);
            points = sample_count;
            free_recording();
        } else if (std::string(r.what) == "a heating step") {
            tp_table.temp[0] = 1000, tp_table.type[0] = HT_HOLD, tp_table.time[0] = 2, tp_table.gas[0] = 0;
            heat_start = 1;
            const int16_t x0 = trace_x;
            ASSERT_EQ(fast_heat(0, HEAT_LAST, 1000), 1);
            points = trace_x > x0 ? trace_x - x0 : 1000;  // 1000: it went round
        } else {
            for (; points < 300; points++) ASSERT_EQ(monitor_signal(1), 0);
        }
        EXPECT_GT(points, 100) << "the traces ran";
        EXPECT_TRUE(above_window() == before) << "a trace crossed into the status panel or the table";
        TearDown();
        SetUp();
    }
}
