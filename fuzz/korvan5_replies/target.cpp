// Fuzz target: KORVAN5's exchanges with the controller against replies that
// are any bytes. Byte 0 picks the controller (bit 0: the bytes themselves as
// its replies, one after another once the PC has sent something; else the
// simulator with faults), the exchange (bits 1-3: ADC reads, the link test, a
// recorded furnace step, a ramp, homing and moves, a cup and a dose, a wash,
// all of them) and the set-up (bit 4 a 10-bit board, else a 12-bit one; bit 5
// the hardware logarithm, bit 6 a fixed comparison channel); byte 1 a
// temperature and a cup.
// The rest are the replies, or the simulator's faults four bytes each.
//
// Whatever comes back: an ADC read gives a code or fails, and once the faults
// are over the reads are in step again; a furnace step that fails, or the last
// one, leaves the heating off and every valve closed (the last bytes sent are
// 04 2E FF FF); a wash leaves the wash valve closed; the recording stays inside
// its buffers; the drives' cups stay cups.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/drives.h"
#include "core/filter.h"
#include "core/heating.h"
#include "core/link.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tp_table.h"
#include "machine.h"
#include "scratch.h"
#include "sim.h"

namespace {

using bytes = std::vector<uint8_t>;

// The simulator, or the input's bytes as the controller's replies.
struct fuzz_peer : sim_peer {
    bool raw = false;
    const uint8_t* replies = nullptr;
    size_t count = 0, taken = 0;
    uint64_t last_pc = 0, last_taken = 0;
    bool heard = false;
    bytes sent;

    void from_pc(uint8_t byte, uint64_t now) override {
        sent.push_back(byte);
        last_pc = now;
        heard = true;
        if (!raw) sim_peer::from_pc(byte, now);
    }
    int to_pc(uint64_t now, uint16_t* errors) override {
        if (!raw) return sim_peer::to_pc(now, errors);
        *errors = 0;
        uint64_t at = next_ready_us();
        if (at == UINT64_MAX || now < at) return -1;
        last_taken = now;
        return replies[taken++];
    }
    uint64_t next_ready_us() override {
        if (!raw) return sim_peer::next_ready_us();
        if (taken >= count || !heard) return UINT64_MAX;
        return std::max(last_pc, last_taken) + SIM_BYTE_US;
    }
};

const uint8_t fault_ops[] = {OP_STOP_HEATING, OP_RUN_DRIVE,  OP_HOME_DRIVE, OP_HEATING_MODE,
                             OP_SET_STEPS,    OP_LINK_TEST, OP_READ_ADC};
constexpr int FAULT_OPS = sizeof fault_ops;

void add_faults(sim_model& m, const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 4 <= n; i += 4) {
        uint8_t a = p[i + 1], b = p[i + 2], c = p[i + 3];
        switch (p[i] & 7) {
            case 0: m.fault_reply_byte(fault_ops[a % FAULT_OPS], b % 6, c, 1 + (a >> 4) % 3); break;
            case 1: m.fault_tag(a % 3, b, 1 + c % 3); break;
            case 2: m.fault_late((uint64_t)(a * 256 + b) * 100); break;
            case 3: m.fault_line_errors(fault_ops[a % FAULT_OPS], b % 6, (uint16_t)((c & 7) << 9), 1); break;
            case 4: m.stray(a, (uint64_t)(b * 256 + c) * 100); break;
            case 5: m.fault_echo_order(a % 3); break;
            case 6: m.fault_silence(a & 1); break;
            default: m.set_adc(a % 3, (b * 256 + c) & 0x0FFF); break;
        }
    }
}

bool ends_with(const bytes& s, const bytes& tail) {
    return s.size() >= tail.size() && std::equal(tail.begin(), tail.end(), s.end() - (long)tail.size());
}

// The heating is off and the valves closed, by what went out and, with the
// simulator, by what it holds.
void check_stopped(fuzz_peer& peer) {
    if (!ends_with(peer.sent, {OP_STOP_HEATING, OP_VALVES, 0xFF, 0xFF}) || heating_on) std::abort();
    if (!peer.raw) {
        peer.model.sync(pc_micros());
        if (peer.model.heating().on || peer.model.heating().valves != 0) std::abort();
    }
}

void check_adc(int16_t v) {
    if (v != ADC_FAILED && (v < 0 || v > 4095)) std::abort();
}

void adc_reads() {
    for (int16_t ch : {ADC_WORKING, ADC_COMPARISON, ADC_INFORMATION, ADC_WORKING}) check_adc(read_adc_channel(ch));
    for (int16_t source : {2, 1, 0}) {
        signal_source = source;
        int16_t v = read_signals();
        if (source == 2) {
            if (v != 1 && v != ADC_FAILED) std::abort();
            if (v == 1 && (meas_signal < 0 || meas_signal > 4095 || ref_signal < 0 || ref_signal > 4095)) std::abort();
        } else {
            check_adc(v);
        }
    }
}

// With the faults over and the late bytes in, a read is in step again: it
// gives the code the simulator holds.
void back_in_step(fuzz_peer& peer) {
    peer.model.fault_clear();
    delay(8000);
    peer.model.sync(pc_micros());
    int code = peer.model.adc_value(ADC_COMPARISON);
    int want = spectro_type ? std::min(round_long((float)code * 4.00293f), (int32_t)4095) : code;
    if (read_adc_channel(ADC_COMPARISON) != want) std::abort();
}

void furnace_step(fuzz_peer& peer, int16_t temp, bool ramp) {
    tp_table.temp[0] = temp;
    tp_table.time[0] = ramp ? 2 : 1;
    tp_table.gas[0] = 20;
    param[P_DELAY] = 0;
    param[P_TIME] = 1;
    registration_phase = 0;
    param[P_SMOOTHING] = param[P_MEDIAN] = 1;
    parked_filter_widths warm_up;
    heat_start = 1;
    int16_t r = ramp ? slow_heat(0, HEAT_LAST, 40) : fast_heat(HEAT_RECORD, HEAT_LAST, temp);
    if (r != 0 && r != 1) std::abort();
    check_stopped(peer);
    // A step that failed has freed its buffers; one that did not keeps its samples.
    if (meas_buffer && (sample_count < 0 || sample_count > recording_capacity)) std::abort();
    if (meas_buffer)
        for (int32_t i = 0; i < sample_count; i++)
            if (meas_buffer[i] < 0) std::abort();
    free_recording();
}

void check_cups() {
    if (cup_F < 0 || cup_F >= CUP_POSITIONS || cup_L < 0 || cup_L >= CUP_POSITIONS) std::abort();
}

void drives() {
    for (int16_t r : {init_sm_U(), init_sm_FT(), init_sm_L(), init_sm_D(), move_sm_U(100), move_sm_L(-30)})
        if (r != 0 && r != 1) std::abort();
    check_cups();
}

void cup_and_dose(int16_t cup) {
    int16_t r = go_cup(cup);
    if (r != 0 && r != 1) std::abort();
    check_cups();
    if (r) dose_sample(12);
    check_cups();
}

// The wash valve is closed again, whatever the wash gave.
void wash(fuzz_peer& peer, int16_t cup) {
    wash_cup = cup;
    wash_doser(50);
    check_cups();
    const bytes& s = peer.sent;
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] != OP_VALVES || i + 2 >= s.size()) continue;
        if (s[i + 1] != 0xFF || s[i + 2] != 0xFF) std::abort();
        break;
    }
    if (!peer.raw) {
        peer.model.sync(pc_micros());
        if (peer.model.heating().valves & 0x0200) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string dir = fuzz::scratch("replies");
    fuzz::in_dir here(dir);
    const int exchange = (data[0] >> 1) & 7;
    // The link test's box: try again twice, then "Прервать работу". Then an
    // Enter every 20 s closes the boxes of failures; the waits and the furnace
    // take it as no key (a script that has run out would give Esc).
    std::string script = exchange == 1 || exchange == 7 ? "key Enter\nkey Enter\nkey Down\nkey Enter\n" : "";
    for (int i = 0; i < 300; i++) script += "wait 20000\nkey Enter\n";
    fuzz::put_file(dir + "/keys.txt", script);
    fuzz_peer peer;
    peer.raw = data[0] & 1;
    peer.replies = data + 2;
    peer.count = size - 2;
    if (!peer.raw) add_faults(peer.model, data + 2, size - 2);
    reset_heating();
    reset_drives();
    reset_link_state();
    reset_settings();
    try {
        fuzz::start_machine(dir + "/keys.txt");
        emulation = EMU_INSTRUMENT;
        com_port = 0;
        spectro_type = data[0] & 0x10 ? 1 : 0;
        if (!peer.raw) peer.model.set_adc_bits(spectro_type ? 10 : 12);
        param[P_LOG_METHOD] = data[0] & 0x20 ? 1 : 0;
        signal_source = param[P_LOG_METHOD] ? SOURCE_ABSORPTION : SOURCE_TWO_CHANNELS;
        ref_fixed = data[0] & 0x40 ? 1 : 0;
        serial_attach_fake(0, &peer);
        init_rs();
        draw_signal_window();
        const int16_t temp = (int16_t)(40 + (data[1] & 0x0F) * 200);
        const int16_t cup = (int16_t)((data[1] >> 4) * 3);
        if (exchange == 0 || exchange == 7) {
            adc_reads();
            if (!peer.raw) back_in_step(peer);
        }
        if (exchange == 1 || exchange == 7) {
            if (connection_test() != 1) std::abort();
        }
        if (exchange == 2 || exchange == 7) furnace_step(peer, temp, false);
        if (exchange == 3) furnace_step(peer, temp, true);
        if (exchange == 4 || exchange == 7) drives();
        if (exchange == 5 || exchange == 7) cup_and_dose(cup);
        if (exchange == 6 || exchange == 7) wash(peer, cup);
    } catch (const pc_exit_exception&) {
    }
    serial_attach_fake(0, nullptr);
    free_recording();
    fuzz::stop_machine();
    return 0;
}
