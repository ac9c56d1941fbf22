// The controller simulator: a model of the controller board as the PC sees it
// over the serial line, an in-process peer for the PC layer's fake port, and the
// byte log.
//
// The model is driven by times passed in (microseconds of whatever clock the
// caller runs); it makes no calls into the PC layer. It is not thread-safe.
//
// Wire timing: a line of 9600 baud, 8 data bits, 2 stop bits carries a byte in
// 11 bits = 1.146 ms. A byte the PC sends arrives SIM_BYTE_US after it was sent,
// or after the previous byte arrived if the PC sends faster than the line. A
// command is carried out when its last byte has arrived. Its reply starts after
// the command's answer time (plus the "late" fault) and each reply byte is ready
// for the PC SIM_BYTE_US after the line is free for it.
//
// Unknown opcodes are ignored: the byte is marked "ignored" in the log and
// counted (ignored_count), and the next byte is taken as an opcode again.
// Commands are carried out while drives run; each drive runs on its own, and a
// new operation on a running drive replaces the old one (which sends nothing).
// While a cyclic operation (0x55, 0x5B, 0x85, 0x8B) runs, only 0x0C is heard.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc_test.h"

constexpr uint64_t SIM_BYTE_US = 1146;         // 11 bits at 9600 baud
constexpr uint64_t SIM_ANSWER_US = 100;        // turnaround of an immediate reply
constexpr uint64_t SIM_SET_STEPS_US = 2000;    // 0x33, 0x82: the drive board takes the value
constexpr uint64_t SIM_DRIVE_BASE_US = 20000;  // every run or homing takes this much ...
constexpr uint64_t SIM_DRIVE_STEP_US = 500;    // ... plus this much per step travelled
constexpr int SIM_DRIVES = 5;                  // drives 1..5: U F T L D
constexpr int SIM_CUPS = 45;                   // 0..43 cups, 44 the furnace position
constexpr int SIM_FURNACE_CUP = 44;
constexpr int SIM_ADC_CHANNELS = 8;
constexpr int SIM_NEEDLE_DOWN = 550;           // drive 1 at or below this many steps: in the liquid
constexpr double SIM_STEPS_PER_UL = 43.0;      // doser drive 5

// Furnace: the temperature follows a first-order lag toward the steady
// temperature of the delivered power (see sim_model.cpp for the curves).
constexpr double SIM_AMBIENT_C = 20.0;
constexpr double SIM_FURNACE_TAU_S = 0.4;
// Atomization: above this temperature the analyte in the furnace leaves into
// the vapour at SIM_ATOMIZE_RATE per second and the vapour is lost at
// SIM_VAPOUR_LOSS_RATE per second; the absorbance follows the vapour.
constexpr double SIM_ATOMIZE_C = 1400.0;
constexpr double SIM_ATOMIZE_RATE = 3.0;
constexpr double SIM_VAPOUR_LOSS_RATE = 6.0;
// Peak absorbance per unit of analyte (concentration x microlitres) by default:
// 20 ul of concentration 1.0 give a peak of 0.5.
constexpr double SIM_DEFAULT_SENSITIVITY = 0.025;
// Flame: a solution aspirated into the flame absorbs this much per unit of its
// concentration for as long as it is there.
constexpr double SIM_FLAME_SENSITIVITY = 0.1;
// ADC channels: 0 working (lowered by the absorbance), 1 comparison, 2 the
// hardware logarithm's output, 3 the +5 V reference, 4..7 grounded. Channel 2
// follows the absorbance that channels 0 and 1 show, log10(comparison /
// working), by this many codes per unit (4095 - 801: the programs' full scale
// of 1.0 above their dark code). Its baseline is what it reads at the levels
// channels 0 and 1 had when it was set.
constexpr double SIM_LOG_CODES_PER_UNIT = 3294.0;

// One opcode of the protocol: its argument count and how it answers.
struct sim_opcode {
    uint8_t op;
    uint8_t args;
    const char* name;
    const char* reply;   // what comes back
    uint64_t answer_us;  // from the last argument byte's arrival to the reply's start
};
extern const sim_opcode sim_opcode_table[];
extern const int sim_opcode_count;
const sim_opcode* sim_find_opcode(uint8_t op);  // nullptr for an unknown byte

// The byte log.
enum : uint8_t { SIM_FROM_PC = 0, SIM_TO_PC = 1 };
enum : uint8_t { SIM_LOG_IGNORED = 1, SIM_LOG_STRAY = 2 };
struct sim_log_entry {
    uint64_t t_us;         // from the PC: when it arrived; to the PC: when it was ready
    uint8_t dir;           // SIM_FROM_PC or SIM_TO_PC
    uint8_t byte;
    uint8_t flags;         // SIM_LOG_*
    uint16_t line_errors;  // COM_OVERRUN / COM_PARITY / COM_FRAMING given with the byte
};
// The log as a readable table, in time order: "    time, ms  dir      byte".
std::string sim_log_table(const std::vector<sim_log_entry>& log);
// The bytes of one direction, in the order they went.
std::vector<uint8_t> sim_log_bytes(const std::vector<sim_log_entry>& log, uint8_t dir);

// Cup positions on the wire (steps from home): drive 4 at L[n], drive 2 at -F[n],
// for both automaton types.
extern const int16_t sim_cup_rotation[2][SIM_CUPS];
extern const int16_t sim_cup_forward[2][SIM_CUPS];

struct sim_drive {
    int32_t pos = 0;       // steps from home
    bool homed = false;
    int16_t steps = 0;     // last step count set (0x33)
    uint8_t speed = 0;     // last speed factor (0x82); stored, does not change timing
    bool running = false;
    bool homing = false;   // the running operation is a homing
    int32_t from = 0, to = 0;
    uint64_t t0_us = 0, done_us = 0;
    uint32_t runs = 0, homings = 0;  // completed operations
};

struct sim_heating {
    bool on = false;       // between 0x88 and 0x04 (or a reset)
    uint8_t mode = 0;      // last heating_mode byte
    uint16_t power = 0;    // 0x22
    uint16_t angle = 0;    // 0x26
    uint8_t period = 0;    // 0x1D
    uint16_t valves = 0;   // the valve word (the complement of what came on the wire)
    uint32_t starts = 0, stops = 0;
};

class sim_model {
public:
    sim_model();

    // --- the wire ---
    // A byte the PC sent at sent_us.
    void from_pc(uint8_t byte, uint64_t sent_us);
    // The next byte for the PC if one is ready by now_us, else -1.
    int to_pc(uint64_t now_us, uint16_t* line_errors);
    // When the next byte for the PC is ready; UINT64_MAX when none is due.
    uint64_t next_ready_us();
    // A byte the controller sends unprompted, starting at at_us.
    void stray(uint8_t byte, uint64_t at_us);
    // Runs the model's own clock to now_us (drive completions, furnace). Reading
    // state after time passed without traffic needs it; the wire calls do it.
    void sync(uint64_t now_us);
    // The model's clock: the latest time it has run to.
    uint64_t model_time_us() const { return now_us_; }

    // --- settings ---
    // The baseline code of a channel (0..4095). Channel 2's is the code it reads
    // now; it follows channels 0 and 1 from there.
    void set_adc(int channel, int value);
    int adc_baseline(int channel) const;
    // 10 (default, the board the programs set at their first start) or 12: the
    // board's resolution. Baselines stay in 12-bit codes; a 10-bit board
    // delivers round(code / 4.00293).
    void set_adc_bits(int bits);
    int adc_bits() const { return adc_bits_; }
    bool set_cup_concentration(int cup, double conc);  // cups 1..44
    double cup_concentration(int cup) const;
    void set_sensitivity(double peak_per_amount) { sensitivity_ = peak_per_amount; }
    // The concentration of the solution in the flame, 0 for none.
    bool set_flame_concentration(double conc);
    double flame_concentration() const { return flame_conc_; }
    void set_controller_number(uint8_t n) { number_ = n; }
    void set_stop_address(uint16_t a) { stop_address_ = a; }

    // --- faults ---
    void fault_silence(bool on) { silence_ = on; }
    // The next n link tests answer with their first two bytes swapped.
    void fault_echo_order(int n) { echo_faults_ = n; }
    // Byte `index` of the replies to `opcode` becomes `value` (a status when bit 7
    // is set), for the next `count` such replies (0: until cleared).
    bool fault_reply_byte(uint8_t opcode, int index, uint8_t value, int count);
    // Tag of triple `triple` of the heating replies (0x19) becomes `tag`.
    bool fault_tag(int triple, uint8_t tag, int count);
    // Every reply starts this much later.
    void fault_late(uint64_t delay_us) { late_us_ = delay_us; }
    // Line-error flags (COM_OVERRUN / COM_PARITY / COM_FRAMING) on reply byte
    // `index` of `opcode` (fake port only).
    bool fault_line_errors(uint8_t opcode, int index, uint16_t errors, int count);
    void fault_clear();

    // --- state ---
    uint8_t mem(uint16_t addr) const { return mem_[addr]; }
    void set_mem(uint16_t addr, uint8_t v) { mem_[addr] = v; }
    uint8_t bus(uint8_t addr) const;  // 0xD0: the home sensors
    void set_bus(uint8_t addr, uint8_t v) { bus_[addr] = v; }
    const sim_drive& drive(int d) const { return drives_[d - 1]; }  // d 1..5
    const sim_heating& heating() const { return heat_; }
    double furnace_temp() const { return temp_c_; }
    double furnace_analyte() const { return analyte_; }   // concentration x ul not yet atomized
    double absorbance() const;
    double doser_volume() const;                          // ul held
    double doser_analyte() const;                         // concentration x ul held
    int cup_under_needle() const;                         // 0..44, or -1 between cups
    bool needle_down() const;
    int adc_value(int channel) const;                     // the code a read gives now
    uint16_t power_reading() const;
    uint16_t angle_reading() const;
    uint8_t bracket() const { return bracket_; }
    uint8_t cyclic_op() const { return cyclic_op_; }      // 0 when none runs
    uint32_t ignored_count() const { return ignored_; }
    uint32_t link_tests() const { return link_tests_; }
    std::string state_text() const;

    // --- log ---
    const std::vector<sim_log_entry>& log() const { return log_; }
    void clear_log() {
        log_.clear();
        log_dropped_ = 0;
    }
    uint64_t log_dropped() const { return log_dropped_; }  // bytes not logged: the log was full

private:
    struct pending {
        uint64_t start_us;
        uint8_t byte;
        uint8_t flags;
        uint16_t errs;
        int owner;  // 1..5: completion of that drive's operation; 0 otherwise
    };
    struct on_wire {
        uint64_t ready_us;
        uint8_t byte;
        uint16_t errs;
    };
    struct byte_fault {
        bool used = false;
        uint8_t opcode = 0;
        int index = 0;
        uint8_t value = 0;
        uint16_t errs = 0;
        bool is_errs = false;
        int count = 0;
    };
    struct segment {
        double ul;
        double conc;
    };
    static constexpr int MAX_FAULTS = 16;
    static constexpr int MAX_REPLY = 24;  // the longest reply: 0x19 with every reading bit, 21 bytes
    static constexpr int MAX_SEGMENTS = 16;
    static constexpr size_t MAX_LOG = 1u << 21;  // entries; a full log keeps its first ones

    void arrive(uint8_t byte, uint64_t t);
    void execute(uint8_t op, const uint8_t* a, uint64_t t);
    void emit(uint8_t op, const uint8_t* r, int n, uint64_t start, int owner);
    void pump(uint64_t t);
    bool add_log(uint64_t t, uint8_t dir, uint8_t byte, uint8_t flags, uint16_t errs);
    void advance(uint64_t t);
    void physics(uint64_t t);
    void start_drive(int d, bool home, uint64_t t);
    void finish_drive(int d, uint64_t t, bool broken);
    void break_off(uint64_t t);
    void remove_pending(int owner);
    void power_up_reset(uint64_t t);
    void doser_draw(double ul);
    void doser_give(double ul);
    void deliver(double ul, double amount);
    double target_temp() const;
    double baseline_log() const;
    double delivered_power() const;

    // wire
    std::deque<pending> queue_;   // by start time
    std::deque<on_wire> wire_;    // sent, not yet taken by the PC
    uint64_t tx_free_us_ = 0;
    uint64_t rx_free_us_ = 0;
    uint64_t now_us_ = 0;
    // parser
    bool in_cmd_ = false;
    uint8_t op_ = 0;
    int need_ = 0, got_ = 0;
    uint8_t args_[4] = {};
    uint8_t cyclic_op_ = 0;
    uint8_t cyclic_addr_ = 0;
    // controller
    uint8_t mem_[65536];
    uint8_t bus_[256];
    uint8_t number_ = 1;
    uint16_t stop_address_ = 0;
    uint8_t bracket_ = 0;
    sim_drive drives_[SIM_DRIVES];
    sim_heating heat_;
    int adc_base_[SIM_ADC_CHANNELS];
    double log_zero_ = 0;   // log10(comparison / working) of the baselines when channel 2 was set
    int adc_bits_ = 10;
    // furnace and sample
    double temp_c_ = SIM_AMBIENT_C;
    double analyte_ = 0;  // in the furnace, not atomized
    double vapour_ = 0;   // atomized
    double sensitivity_ = SIM_DEFAULT_SENSITIVITY;
    double flame_conc_ = 0;
    double cup_conc_[SIM_CUPS] = {};
    segment doser_[MAX_SEGMENTS];  // [0] deepest, [doser_n_ - 1] at the needle tip
    int doser_n_ = 0;
    // faults
    bool silence_ = false;
    int echo_faults_ = 0;
    uint64_t late_us_ = 0;
    byte_fault faults_[MAX_FAULTS];
    // counters and log
    uint32_t ignored_ = 0;
    uint32_t link_tests_ = 0;
    std::vector<sim_log_entry> log_;
    uint64_t log_dropped_ = 0;
};

// The in-process peer: attach with serial_attach_fake(port, &peer). Times are
// the program clock (pc_micros), virtual or real.
class sim_peer : public serial_fake_peer {
public:
    sim_model model;
    void on_init(uint8_t line_control, uint64_t now_us) override;
    void from_pc(uint8_t byte, uint64_t now_us) override { model.from_pc(byte, now_us); }
    int to_pc(uint64_t now_us, uint16_t* line_errors) override { return model.to_pc(now_us, line_errors); }
    uint64_t next_ready_us() override { return model.next_ready_us(); }
    uint8_t line_control() const { return line_control_; }
    int inits() const { return inits_; }

private:
    uint8_t line_control_ = 0;
    int inits_ = 0;
};
