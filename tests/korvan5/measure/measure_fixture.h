// The measurement tests' machine: a work table of rows on the main screen,
// the flame settings of a plain series, the stored measurements of a row, and
// the simulator on COM1 with signals that move with the time, so that every
// sample of a recording differs and can be read back from the byte log.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "fixture.h"
#include "core/drives.h"
#include "core/heating.h"
#include "measure/calibration.h"
#include "measure/recording.h"
#include "measure/series.h"
#include "measure/statistics.h"
#include "sim.h"

// The working and reference codes follow slow waves of the program's clock;
// they stay within 0.1 B of balance, so the balance check asks nothing.
struct wave_peer : sim_peer {
    bool waves = true;
    static int working(uint64_t t_us) { return 3200 + (int)std::lround(250.0 * std::sin((double)t_us * 2.1e-6)); }
    static int reference(uint64_t t_us) { return 3400 + (int)std::lround(90.0 * std::cos((double)t_us * 1.3e-6)); }
    void from_pc(uint8_t byte, uint64_t now_us) override {
        if (waves) {
            model.set_adc(0, working(now_us));
            model.set_adc(1, reference(now_us));
        }
        sim_peer::from_pc(byte, now_us);
    }
};

// One ADC read on the wire: channel, code, when its reply was complete.
struct adc_read {
    int channel;
    int code;
    uint64_t t_us;
};

// The ADC reads of the byte log, in order (12-bit codes).
inline std::vector<adc_read> adc_reads_of(const std::vector<sim_log_entry>& log) {
    std::vector<int> channels;
    std::vector<adc_read> reads;
    int want = 0;  // argument bytes still to come of the request being read
    std::vector<uint8_t> reply;
    for (const sim_log_entry& e : log) {
        if (e.dir == SIM_FROM_PC) {
            if (want == 1) {
                channels.push_back(e.byte);
                want = 0;
            } else if (e.byte == 0x5D) {
                want = 1;
            }
            continue;
        }
        reply.push_back(e.byte);
        if (reply.size() == 3) {
            size_t i = reads.size();
            reads.push_back({i < channels.size() ? channels[i] : -1, reply[1] | ((reply[2] & 0x0F) << 8), e.t_us});
            reply.clear();
        }
    }
    return reads;
}

// The pairs (working, reference) of the two-channel reads, split where the
// line stayed quiet for more than gap_us.
inline std::vector<std::vector<std::pair<int, int>>> pair_runs(const std::vector<adc_read>& reads, uint64_t gap_us) {
    std::vector<std::vector<std::pair<int, int>>> runs;
    uint64_t last = 0;
    for (size_t i = 0; i + 1 < reads.size(); i += 2) {
        if (runs.empty() || reads[i].t_us - last > gap_us) runs.emplace_back();
        runs.back().push_back({reads[i].code, reads[i + 1].code});
        last = reads[i + 1].t_us;
    }
    return runs;
}

// One command on the wire with its reply.
struct wire_command {
    uint8_t op;
    std::vector<uint8_t> args, reply;
};

// The commands of the byte log with their replies, by the protocol's
// argument counts and reply lengths (heating readings only while heated).
inline std::vector<wire_command> commands_of(const std::vector<sim_log_entry>& log) {
    std::vector<uint8_t> out = sim_log_bytes(log, SIM_FROM_PC), in = sim_log_bytes(log, SIM_TO_PC);
    std::vector<wire_command> cmds;
    size_t r = 0;
    bool heated = false;
    for (size_t i = 0; i < out.size();) {
        wire_command c{out[i++], {}, {}};
        const sim_opcode* op = sim_find_opcode(c.op);
        int args = op ? op->args : 0;
        for (int k = 0; k < args && i < out.size(); k++) c.args.push_back(out[i++]);
        size_t n = 0;
        switch (c.op) {
            case 0x04: n = 1; heated = false; break;
            case 0x11: case 0x15: case 0x33: case 0x82: case 0x3E: case 0x4C: n = 1; break;
            case 0x35: case 0x48: n = 2; break;
            case 0x53: n = 4; break;
            case 0x5D: n = 3; break;
            case 0x88: heated = true; break;
            case 0x00: heated = false; break;
            case 0x19:
                if (heated && !c.args.empty())
                    for (uint8_t bit : {0x02, 0x04, 0x08, 0x10, 0x20, 0x40})
                        if (c.args[0] & bit) n += bit == 0x02 ? 6 : 3;
                break;
            default: break;
        }
        for (size_t k = 0; k < n && r < in.size(); k++) c.reply.push_back(in[r++]);
        cmds.push_back(c);
    }
    return cmds;
}

// The heating calls of the log (each sends its power once): the power code,
// whether it recorded the registration step (valves 0x0F), whether it
// stopped the heating, and its signal readings (working, reference).
struct heating_call {
    uint16_t power;
    bool registration = false, stops = false;
    std::vector<std::pair<int, int>> signals;
};
inline std::vector<heating_call> heating_calls_of(const std::vector<wire_command>& cmds) {
    std::vector<heating_call> calls;
    for (const wire_command& c : cmds) {
        if (c.op == 0x22 && c.args.size() == 2) calls.push_back({(uint16_t)(c.args[0] | c.args[1] << 8), false, false, {}});
        if (calls.empty()) continue;
        if (c.op == 0x2E && c.args.size() == 2 && c.args[1] == 0x0F) calls.back().registration = true;
        if (c.op == 0x04) calls.back().stops = true;
        if (c.op == 0x19 && c.reply.size() == 6 && c.reply[0] == 0x10 && c.reply[3] == 0x20)
            calls.back().signals.push_back({c.reply[1] | (c.reply[2] & 0x0F) << 8, c.reply[4] | (c.reply[5] & 0x0F) << 8});
    }
    return calls;
}

// A stored measurement.
struct stored_run {
    int16_t number, points;
    float peak, area, mean;
};

class MeasureTest : public K5Test {
protected:
    wave_peer peer;

    // The main screen over `rows` rows of type 1 with a script (a long wait is
    // added, so the script does not run out into Esc keys); the table open in
    // area 1, its page read.
    void screen(int rows, const std::string& script, bool instrument) {
        start(true, script + "wait 6000000\n");
        data_dir();
        if (rows) add_rows(rows);
        open_work_table();
        read_table_page();
        flame_settings();
        if (instrument) {
            // A new simulator: its clock starts with the machine's.
            peer = wave_peer();
            emulation = EMU_INSTRUMENT;
            spectro_type = 0;  // a 12-bit board
            peer.model.set_adc_bits(12);
            serial_attach_fake(0, &peer);
            init_rs();
        }
        show_main_screen();
        draw_signal_window();
        peer.model.clear_log();
    }
    void flame_settings() {
        param[P_ATOMIZER] = 1;
        param[P_DOSING] = 1;
        param[P_LOG_METHOD] = 0;
        signal_source = SOURCE_TWO_CHANNELS;
        param[P_METHOD] = 0;
        param[P_QUANTITY] = 0;
        param[P_PROCESSING] = 0;
        param[P_SMOOTHING] = param[P_MEDIAN] = 1;
        param[P_TIME] = 2;
        param[P_DELAY] = 0;
        param[P_GRAPH] = 1;
        zero_compensation = 0;
        zero_level = 0.0f;
        k_absorb = 1.0f;
        accept_delay = 1;
        blank_peak = blank_area = blank_mean = blank_value = 0.0f;
    }
    std::vector<stored_run> stored(int16_t row_id) {
        std::vector<stored_run> v;
        grafic_table t(9);
        for (go_top(); !eof(); skip(1)) {
            const grafic_row g = grafic_read();
            if (g.row_id == row_id) v.push_back({g.number, g.points, g.peak, g.area, g.mean});
        }
        return v;
    }
    // Concentration mode with a least-squares calibration of element 14
    // through (1, 0.1) and (2, 0.2): D = 0.1 C.
    void calibration_d_is_0_1c() {
        param[P_QUANTITY] = 1;
        param[P_CALIBRATION] = CAL_LEAST_SQUARES;
        param[P_ELEMENT] = 14;
        area_guard back(6);
        open_grad_file();
        put_grad_point(1, {1.0f, 0.1f, 0.1f, 0.1f});
        put_grad_point(2, {2.0f, 0.2f, 0.2f, 0.2f});
        close_db();
    }
    // A file the script wrote (dumps and PNGs go to the start directory).
    std::string script_file(const std::string& name) const { return korvan_test::slurp(machine_.dir + "/" + name); }
    // With KORVAN_SHOTS set, a PNG the script wrote is kept in that folder.
    void keep_shot(const std::string& name) const {
        const char* to = getenv("KORVAN_SHOTS");
        if (!to || !*to) return;
        std::error_code ec;
        std::filesystem::copy_file(machine_.dir + "/" + name, std::string(to) + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    // Script pieces: the dosing prompt answered, and the recording's time let pass.
    static std::string dosed(int seconds = 3) { return "key Enter\nwait " + std::to_string(seconds * 1000) + "\n"; }
    // A key on the result screen, then a pause before the next dosing prompt
    // (the balance check between them would take a key).
    static std::string result_key(const char* key) { return std::string("key ") + key + "\nwait 1000\n"; }
};
