// The controller model: command parser, replies with their timing, drives,
// heating and furnace, ADC channels with the atomization peak, and faults.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim.h"

// Answer times: an immediate reply starts SIM_ANSWER_US after the command has
// arrived; the drive completions come after the drive's own time.
const sim_opcode sim_opcode_table[] = {
    {0x00, 0, "reset", "none: heating off, drives and cyclic operations stopped", 0},
    {0x04, 0, "stop heating", "1 byte: 0", SIM_ANSWER_US},
    {0x0C, 0, "break off", "none of its own; a running drive operation ends and sends its completion byte", SIM_ANSWER_US},
    {0x11, 1, "run drive", "1 byte (0, or 0x82 for a bad drive) when the run has finished", SIM_ANSWER_US},
    {0x15, 1, "home drive", "1 byte (0, or 0x82 for a bad drive) when the drive is home", SIM_ANSWER_US},
    {0x19, 1, "heating mode", "while heating: a triple (tag, low, high) per reading bit, ascending; else none", SIM_ANSWER_US},
    {0x1D, 1, "skip period", "none", 0},
    {0x22, 2, "power", "none", 0},
    {0x26, 2, "phase angle", "none", 0},
    {0x2E, 2, "valves", "none", 0},
    {0x33, 3, "set step count", "1 byte: 0, or 0x82 for a bad drive", SIM_SET_STEPS_US},
    {0x35, 1, "bus read", "2 bytes: status 0, data", SIM_ANSWER_US},
    {0x3A, 2, "bus write", "none", 0},
    {0x3E, 2, "memory read", "1 byte: the data", SIM_ANSWER_US},
    {0x43, 3, "memory write", "none", 0},
    {0x46, 2, "call subroutine", "none", 0},
    {0x48, 0, "stop program", "2 bytes: stop address low, high", SIM_ANSWER_US},
    {0x4C, 0, "controller number", "1 byte", SIM_ANSWER_US},
    {0x53, 3, "link test", "4 bytes: 0x53 and the three arguments", SIM_ANSWER_US},
    {0x55, 1, "cyclic bus read", "none; runs until 0x0C", 0},
    {0x5B, 3, "cyclic bus write", "none; runs until 0x0C", 0},
    {0x5D, 1, "read ADC channel", "3 bytes: status (0, 0x81 for a channel above 7), low, high", SIM_ANSWER_US},
    {0x6D, 1, "drive run bracket", "none", 0},
    {0x82, 2, "drive speed", "1 byte: 0, or 0x82 for a bad drive", SIM_SET_STEPS_US},
    {0x85, 1, "cyclic memory read", "none; runs until 0x0C", 0},
    {0x88, 0, "start heating", "none", 0},
    {0x8B, 3, "cyclic memory write", "none; runs until 0x0C", 0},
};
// The count follows from the array, so a new row needs no second edit. The rows may stand in any
// order.
const int sim_opcode_count = (int)(sizeof sim_opcode_table / sizeof sim_opcode_table[0]);

// Linear scan. The nullptr for an unknown byte is what sends arrive() down its "ignored" path;
// execute() uses the result unchecked, so it must be given opcodes from the table only.
const sim_opcode* sim_find_opcode(uint8_t op) {
    for (int i = 0; i < sim_opcode_count; i++)
        if (sim_opcode_table[i].op == op) return &sim_opcode_table[i];
    return nullptr;
}

// Cup positions of the two automaton types (rotation L, forward/back F).
const int16_t sim_cup_rotation[2][SIM_CUPS] = {
    {0,   164, 152, 139, 125, 111, 96,  81,  66,  51,  38,  25,  170, 158, 143,
     129, 113, 96,  79,  63,  47,  32,  18,  177, 164, 148, 132, 114, 96,  77,
     59,  41,  24,  9,   184, 171, 155, 137, 117, 96,  75,  54,  34,  15,  96},
    {0,   206, 190, 174, 157, 139, 120, 102, 83,  65,  47,  31,  212, 197, 178,
     160, 140, 120, 100, 79,  60,  40,  22,  222, 204, 186, 165, 143, 120, 98,
     75,  52,  32,  12,  232, 215, 194, 171, 148, 120, 95,  68,  45,  18,  120},
};
// Signs are opposite to the drive's steps: cup 1 of the first type has L = 164 and F = -125, so it
// is reached with drive 4 at 164 and drive 2 at +125. cup_under_needle() does the negation.
const int16_t sim_cup_forward[2][SIM_CUPS] = {
    {0,   -125, -100, -82, -71, -66, -67, -76, -93, -116, -144, -179, -57, -36, -10,
     4,   9,    7,    -4,  -21, -47, -79, -117, 10, 40,   61,   76,   82,  80,  68,
     48,  20,   -16,  -58, 75,  108, 133, 150,  156, 153, 140,  117,  85,  45,  -300},
    {0,   -176, -140, -119, -100, -94, -100, -107, -128, -162, -200, -240, -95, -54, -30,
     -12, -5,   -10,  -22,  -45,  -75, -110, -160, -8,   32,   65,   80,   88,  87,  72,
     44,  6,    -39,  -94,  77,   117, 152,  173,  185,  181,  161,  134,  93,  61,  -390},
};

namespace {

// Steady furnace temperature by delivered power code (after the skip period),
// drawn through the furnace calibration the programs carry.
const double k_temp_power[][2] = {
    {0, 20},    {2, 40},     {4, 56},     {8, 115},    {16, 234},
    {64, 922},  {256, 1953}, {736, 2920}, {864, 3100}, {1400, 3500},
};
// Delivered power code by phase-angle code (a smaller angle fires earlier and
// gives more power).
const double k_power_angle[][2] = {
    {0x0100, 1400}, {0x173B, 864}, {0x1A1F, 736}, {0x2ECF, 256},
    {0x3A19, 64},   {0x3E00, 32},  {0x40A1, 16},  {0x4400, 0},
};

// Piecewise-linear lookup in a table rising in x.
double interp(const double (*tab)[2], int n, double x) {
    // Left of the table the first value holds, and right of it the last one, so a code outside the
    // curve is not extrapolated.
    if (x <= tab[0][0]) return tab[0][1];
    // Takes the first segment that ends at or beyond x. Power 32 lies between {16, 234} and {64,
    // 922}: 234 + 688 * 16 / 48 = 463 degrees.
    for (int i = 1; i < n; i++)
        if (x <= tab[i][0])
            return tab[i - 1][1] + (tab[i][1] - tab[i - 1][1]) * (x - tab[i - 1][0]) / (tab[i][0] - tab[i - 1][0]);
    return tab[n - 1][1];
}

// The inverse of a table whose y falls as x rises.
double interp_inverse_falling(const double (*tab)[2], int n, double y) {
    // Ends are held as in interp(). The y column must fall strictly, or the division below could
    // be by zero.
    if (y >= tab[0][1]) return tab[0][0];
    // Power 512 lies between 736 at 0x1A1F (6687) and 256 at 0x2ECF (11983): 6687 + 5296 * 224 /
    // 480 = 9158.5, the angle code before rounding.
    for (int i = 1; i < n; i++)
        if (y >= tab[i][1])
            return tab[i - 1][0] + (tab[i][0] - tab[i - 1][0]) * (tab[i - 1][1] - y) / (tab[i - 1][1] - tab[i][1]);
    return tab[n - 1][0];
}

constexpr int N_TEMP = (int)(sizeof k_temp_power / sizeof k_temp_power[0]);
constexpr int N_ANGLE = (int)(sizeof k_power_angle / sizeof k_power_angle[0]);

// Saturates instead of wrapping, so an out-of-range reading stays at the end it passed.
uint16_t clamp16(double v) {
    if (v <= 0) return 0;
    if (v >= 65535) return 65535;
    return (uint16_t)std::lround(v);
}

constexpr uint64_t STEP_US = 10000;  // the furnace is integrated in steps of at most 10 ms

}  // namespace

// The memory, the bus and the baselines have no initializers in the class and must be filled here;
// every other field starts from its default there.
sim_model::sim_model() {
    std::memset(mem_, 0, sizeof mem_);
    std::memset(bus_, 0, sizeof bus_);
    // Baselines: working and comparison at the levels of a balanced two-beam
    // set-up, information at the dark level, the +5 V reference at full scale,
    // channels 4..7 grounded.
    const int base[SIM_ADC_CHANNELS] = {3475, 3481, 801, 4095, 0, 0, 0, 0};
    for (int i = 0; i < SIM_ADC_CHANNELS; i++) adc_base_[i] = base[i];
    // Must follow the baselines it is computed from. With it channel 2 reads exactly its 801 until
    // the absorbance or a baseline of channels 0 and 1 changes.
    log_zero_ = baseline_log();
    log_.reserve(1 << 14);
}

// --- the wire ---------------------------------------------------------------

void sim_model::from_pc(uint8_t byte, uint64_t sent_us) {
    // Two bytes both sent at 0 arrive at 1146 and 2292. The model therefore runs ahead of the
    // sender's clock by at least one byte time.
    uint64_t t = std::max(sent_us, rx_free_us_) + SIM_BYTE_US;
    rx_free_us_ = t;
    arrive(byte, t);
}

// Moves the bytes whose last bit is out by t from queue_ to wire_. A byte in queue_ can still be
// withdrawn by remove_pending(); one in wire_ will reach the PC.
void sim_model::pump(uint64_t t) {
    while (!queue_.empty()) {
        const pending& p = queue_.front();
        // The start time counts only for an idle line. A two-byte reply starting at 1246 is ready
        // at 2392 and 3538, though both its bytes carry the same start.
        uint64_t ready = std::max(p.start_us, tx_free_us_) + SIM_BYTE_US;
        // The queue is in start order and the line carries one byte at a time, so nothing behind
        // this byte can be ready sooner.
        if (ready > t) break;
        wire_.push_back({ready, p.byte, p.errs});
        add_log(ready, SIM_TO_PC, p.byte, p.flags, p.errs);
        tx_free_us_ = ready;
        // p refers to the front element, so the pop has to come after its last use.
        queue_.pop_front();
    }
}

int sim_model::to_pc(uint64_t now_us, uint16_t* line_errors) {
    advance(now_us);  // so that what a reply reports done is done in the state too
    pump(now_us);
    if (line_errors) *line_errors = 0;
    // wire_ can hold bytes that are not ready yet: arrive() pumps up to a byte's arrival time,
    // which is later than the time the PC sent it.
    if (wire_.empty() || wire_.front().ready_us > now_us) return -1;
    on_wire w = wire_.front();
    wire_.pop_front();
    if (line_errors) *line_errors = w.errs;
    return w.byte;
}

// Looks ahead without moving the clock, with the same formula as pump(). A running drive's
// completion byte is queued when the drive starts, so a caller can wait for it through this time.
uint64_t sim_model::next_ready_us() {
    if (!wire_.empty()) return wire_.front().ready_us;
    if (queue_.empty()) return UINT64_MAX;
    return std::max(queue_.front().start_us, tx_free_us_) + SIM_BYTE_US;
}

void sim_model::stray(uint8_t byte, uint64_t at_us) {
    // Owner 0 keeps the byte out of reach of a break-off or a reset. It does not pass through
    // emit(), so silence, lateness and byte faults leave it alone.
    pending p{at_us, byte, SIM_LOG_STRAY, 0, 0};
    auto it = std::upper_bound(queue_.begin(), queue_.end(), at_us,
                               [](uint64_t s, const pending& q) { return s < q.start_us; });
    queue_.insert(it, p);
}

void sim_model::sync(uint64_t now_us) {
    advance(now_us);
    pump(now_us);
}

// The result tells arrive() whether log_.back() is its own entry. With a full log the last entry
// belongs to another byte and must not be flagged.
bool sim_model::add_log(uint64_t t, uint8_t dir, uint8_t byte, uint8_t flags, uint16_t errs) {
    if (log_.size() >= MAX_LOG) {
        log_dropped_++;
        return false;
    }
    log_.push_back({t, dir, byte, flags, errs});
    return true;
}

// Queues a reply with the faults in force at this moment. For a drive that is when the operation
// starts, not when it ends: a fault set or cleared during the run does not alter the completion
// byte already queued.
void sim_model::emit(uint8_t op, const uint8_t* r, int n, uint64_t start, int owner) {
    // Only the reply is dropped; the command has had its effect on the state. A drive started in
    // silence sends no completion even if the silence ends before the drive does.
    if (silence_) return;
    start += late_us_;
    uint8_t bytes[MAX_REPLY];
    uint16_t errs[MAX_REPLY] = {};
    std::memcpy(bytes, r, (size_t)n);
    // Slots apply in array order: of two values for the same byte the later slot wins, while line
    // errors add up.
    for (byte_fault& f : faults_) {
        // A fault whose index lies beyond this reply is passed over without using up its count.
        if (!f.used || f.opcode != op || f.index < 0 || f.index >= n) continue;
        if (f.is_errs) errs[f.index] |= f.errs;
        else bytes[f.index] = f.value;
        // A count of 2 goes to 1, then to 0, which frees the slot. A count of 0 fails the first
        // test and so lasts until fault_clear().
        if (f.count > 0 && --f.count == 0) f.used = false;
    }
    // Finds the place after entries with an equal start, so replies due at the same time go out in
    // the order they were made.
    auto it = std::upper_bound(queue_.begin(), queue_.end(), start,
                               [](uint64_t s, const pending& q) { return s < q.start_us; });
    for (int i = 0; i < n; i++) {
        // Inserting into a deque invalidates its iterators, so the returned one is carried on;
        // stepping past it keeps the reply's bytes in order.
        it = queue_.insert(it, pending{start, bytes[i], 0, errs[i], owner});
        ++it;
    }
}

// Withdraws what drive `owner` still has in the queue. Passing 0 would take the ordinary replies
// and the stray bytes with it.
void sim_model::remove_pending(int owner) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [owner](const pending& p) { return p.owner == owner; }),
                 queue_.end());
}

// --- parser -----------------------------------------------------------------

void sim_model::arrive(uint8_t byte, uint64_t t) {
    // State is brought up to the arrival time before the byte acts, so a drive that was due
    // earlier finishes normally instead of being broken off by this command.
    advance(t);
    pump(t);  // what has gone out by now can no longer be called back
    bool logged = add_log(t, SIM_FROM_PC, byte, 0, 0);
    if (cyclic_op_ != 0) {
        // A cyclic operation listens for the break-off byte only.
        if (byte == 0x0C) cyclic_op_ = 0;
        else {
            if (logged) log_.back().flags |= SIM_LOG_IGNORED;
            // Counted apart from the log, so the number stays right when the log is full.
            ignored_++;
        }
        return;
    }
    // While arguments are due a byte is data whatever its value: 0x0C here does not break anything
    // off. There is no timeout; a partly received command waits for the rest.
    if (in_cmd_) {
        args_[got_++] = byte;
        // For 0x33 need_ is 3: the bytes 01 F4 01 fill args_, and the third one runs the command
        // at its own arrival time.
        if (got_ == need_) {
            in_cmd_ = false;
            execute(op_, args_, t);
        }
        return;
    }
    const sim_opcode* o = sim_find_opcode(byte);
    if (!o) {
        if (logged) log_.back().flags |= SIM_LOG_IGNORED;
        ignored_++;
        return;
    }
    if (o->args == 0) {
        // args_ still holds bytes of an earlier command here; the opcodes without arguments do not
        // use them.
        execute(byte, args_, t);
        return;
    }
    op_ = byte;
    need_ = o->args;
    got_ = 0;
    in_cmd_ = true;
}

// Carries out one complete command at t, the arrival of its last byte. Cases fill r and n, and the
// common end sends them; n left at 0 means no reply. `a` must have two readable bytes even for
// opcodes without arguments, as addr is formed before the switch.
void sim_model::execute(uint8_t op, const uint8_t* a, uint64_t t) {
    const sim_opcode* o = sim_find_opcode(op);
    uint64_t start = t + o->answer_us;
    uint8_t r[MAX_REPLY];
    int n = 0;
    uint16_t addr = (uint16_t)(a[0] | (a[1] << 8));
    switch (op) {
    case 0x00:
        power_up_reset(t);
        break;
    case 0x04:
        // Counts real transitions only, yet the answer is sent even if the heating was already
        // off.
        if (heat_.on) heat_.stops++;
        heat_.on = false;
        r[n++] = 0;
        break;
    case 0x0C:
        break_off(t);
        break;
    case 0x11:
    case 0x15: {
        int d = a[0];
        // A bad drive number is refused at once through the common end, without waiting for any
        // drive time.
        if (d < 1 || d > SIM_DRIVES) {
            r[n++] = 0x82;
            break;
        }
        start_drive(d, op == 0x15, t);
        // start_drive() has queued the completion itself, under the drive's number; falling
        // through to the common end is not wanted.
        return;
    }
    case 0x19: {
        // Stored first because power_reading() and angle_reading() look at bit 0 of it. It is kept
        // even when the heating is off and no reading goes out.
        heat_.mode = a[0];
        if (!heat_.on) break;  // no readings while the furnace is not heated
        uint16_t p = power_reading();
        double root = std::sqrt((double)p);
        // Bit 0 selects the regulation and bit 7 is not looked at. Bits 1 to 6 all set give seven
        // triples, as bit 1 makes two: 21 bytes, within MAX_REPLY.
        for (int bit = 1; bit <= 6; bit++) {
            uint8_t m = (uint8_t)(1 << bit);
            if (!(a[0] & m)) continue;
            uint16_t v[2];
            uint8_t tags[2] = {m, 0};
            int k = 1;
            switch (m) {
            case 0x02:  // current and voltage
                // The two values multiply back to the power times 1024: for p = 256 the root is
                // 16, giving 1024 and 256.
                v[0] = clamp16(64.0 * root);
                v[1] = clamp16(16.0 * root);
                tags[1] = 0x03;
                k = 2;
                break;
            case 0x04: v[0] = p; break;
            case 0x08: v[0] = angle_reading(); break;
            case 0x10: v[0] = (uint16_t)adc_value(0); break;
            case 0x20: v[0] = (uint16_t)adc_value(1); break;
            default: v[0] = (uint16_t)adc_value(2); break;
            }
            for (int i = 0; i < k; i++) {
                r[n++] = tags[i];
                r[n++] = (uint8_t)(v[i] & 0xFF);
                r[n++] = (uint8_t)(v[i] >> 8);
            }
        }
        break;
    }
    case 0x1D: heat_.period = a[0]; break;
    case 0x22: heat_.power = addr; break;
    case 0x26: heat_.angle = addr; break;
    // The wire word 0xFFFE is stored as 0x0001. The cast drops the upper bits that ~ sets after
    // promotion to int.
    case 0x2E: heat_.valves = (uint16_t)~addr; break;
    case 0x33:
    case 0x82: {
        int d = a[0];
        if (d < 1 || d > SIM_DRIVES) {
            r[n++] = 0x82;
            break;
        }
        // Low byte first, in two's complement: F4 01 is 500 steps, 0C FE is -500. A run under way
        // keeps the target it computed at its start.
        if (op == 0x33) drives_[d - 1].steps = (int16_t)(uint16_t)(a[1] | (a[2] << 8));
        else drives_[d - 1].speed = a[1];
        r[n++] = 0;
        break;
    }
    case 0x35:
        r[n++] = 0;
        // Goes through bus() so that 0xD0 gives the computed home sensors; a value written to that
        // address is stored but does not show in a read.
        r[n++] = bus(a[0]);
        break;
    case 0x3A: bus_[a[0]] = a[1]; break;
    case 0x3E: r[n++] = mem_[addr]; break;
    case 0x43: mem_[addr] = a[2]; break;
    // Nothing is executed; the address is kept, and 0x48 reports it. Address 0x1234 comes back as
    // 34 12.
    case 0x46: stop_address_ = addr; break;
    case 0x48:
        r[n++] = (uint8_t)(stop_address_ & 0xFF);
        r[n++] = (uint8_t)(stop_address_ >> 8);
        break;
    case 0x4C: r[n++] = number_; break;
    case 0x53:
        link_tests_++;
        r[0] = 0x53;
        r[1] = a[0];
        r[2] = a[1];
        r[3] = a[2];
        n = 4;
        if (echo_faults_ > 0) {
            echo_faults_--;
            // Done before emit(), so a byte fault on 0x53 counts positions in the swapped reply.
            std::swap(r[0], r[1]);
        }
        break;
    case 0x55:
    case 0x85:
        cyclic_op_ = op;
        cyclic_addr_ = a[0];
        break;
    case 0x5B:
    case 0x8B:
        // Writes the two data bytes in turn until broken off; the second stays.
        if (op == 0x5B) bus_[a[0]] = a[2];
        else mem_[a[0]] = a[2];
        cyclic_op_ = op;
        cyclic_addr_ = a[0];
        break;
    case 0x5D: {
        int v = 0;
        if (a[0] < SIM_ADC_CHANNELS) {
            v = adc_value(a[0]);
            r[n++] = 0;
        } else {
            // The two data bytes follow as zeros, so the reply has three bytes in either case.
            r[n++] = 0x81;
        }
        r[n++] = (uint8_t)(v & 0xFF);
        r[n++] = (uint8_t)(v >> 8);
        break;
    }
    case 0x6D: bracket_ = a[0]; break;
    case 0x88:
        if (!heat_.on) heat_.starts++;
        heat_.on = true;
        break;
    }
    if (n > 0) emit(op, r, n, start, 0);
}

// Stops activity but leaves memory, bus, power, angle, period and valve settings as they are. A
// drive caught moving keeps the position its operation began from and loses its homed mark.
void sim_model::power_up_reset(uint64_t t) {
    for (int d = 1; d <= SIM_DRIVES; d++) {
        sim_drive& dv = drives_[d - 1];
        if (dv.running) {
            // Takes back the completion bytes of running drives only; other replies already queued
            // still go out.
            remove_pending(d);
            dv.running = false;
            dv.homed = false;
        }
    }
    heat_.on = false;
    heat_.mode = 0;
    cyclic_op_ = 0;
    stop_address_ = 0;
    bracket_ = 0;
    (void)t;
}

// --- drives -----------------------------------------------------------------

void sim_model::start_drive(int d, bool home, uint64_t t) {
    sim_drive& dv = drives_[d - 1];
    if (dv.running) {
        // A new operation replaces the running one where it stands.
        finish_drive(d, t, true);
        // Has to come before the emit() below: both completions carry owner d, so a later removal
        // would take the new one as well.
        remove_pending(d);
    }
    dv.from = dv.pos;
    // A run is relative to the present position, which after a replaced operation is where that
    // one stopped. A homing goes to 0 from anywhere.
    dv.to = home ? 0 : dv.pos + dv.steps;
    dv.homing = home;
    dv.running = true;
    dv.t0_us = t;
    uint64_t dist = (uint64_t)std::llabs((long long)dv.to - dv.from);
    // Homing from 550 takes 20000 + 550 * 500 = 295000 us. The base time applies to a move of no
    // steps too, which keeps done_us above t0_us and the division in finish_drive() valid.
    dv.done_us = t + SIM_DRIVE_BASE_US + dist * SIM_DRIVE_STEP_US;
    uint8_t ok = 0;
    emit(home ? 0x15 : 0x11, &ok, 1, dv.done_us, d);
}

// Ends drive d's operation at t: at its target, or broken off where it stands.
void sim_model::finish_drive(int d, uint64_t t, bool broken) {
    sim_drive& dv = drives_[d - 1];
    int32_t reached = dv.to;
    if (broken && t < dv.done_us) {
        // Travel is taken as linear over the whole time, base time included. A run from 0 to 550
        // broken off at 147500 of its 295000 us stands at 275; truncation keeps it on the near
        // side of the exact point.
        double f = (double)(t - dv.t0_us) / (double)(dv.done_us - dv.t0_us);
        reached = dv.from + (int32_t)std::trunc((dv.to - dv.from) * f);
    }
    // Liquid moves in one lump when drive 5's operation ends, so what counts is where the needle
    // stands at that moment, not at the start of the stroke.
    bool was_down = needle_down();
    int cup = cup_under_needle();
    if (d == 5) {
        if (dv.homing && reached == 0) {
            // The piston at its initial position: the doser is empty.
            doser_give(doser_volume());
        } else {
            // dv.pos is still the old position here, so it must not be updated before this. A rise
            // of 860 steps draws 20 ul.
            double ul = (reached - dv.pos) / SIM_STEPS_PER_UL;
            if (ul > 0) {
                double conc = 0;  // air, or a place with nothing to take
                // Only cups 1 to 43 supply solution. Position 0, the furnace place and a raised
                // needle all draw volume of concentration 0.
                if (was_down && cup >= 1 && cup < SIM_FURNACE_CUP) conc = cup_conc_[cup];
                // A further draw of exactly the same concentration extends the tip segment and
                // needs no new slot.
                if (doser_n_ > 0 && doser_[doser_n_ - 1].conc == conc) doser_[doser_n_ - 1].ul += ul;
                else {
                    if (doser_n_ == MAX_SEGMENTS) {
                        // Merge the two deepest segments to make room.
                        segment& s0 = doser_[0];
                        segment& s1 = doser_[1];
                        double tot = s0.ul + s1.ul;
                        // Weighted by volume, so the analyte held is unchanged: 10 ul of 1.0 and
                        // 30 ul of 0 become 40 ul of 0.25. Order is lost only at the deepest end,
                        // which leaves last.
                        s0.conc = tot > 0 ? (s0.ul * s0.conc + s1.ul * s1.conc) / tot : 0;
                        s0.ul = tot;
                        std::memmove(&doser_[1], &doser_[2], sizeof(segment) * (MAX_SEGMENTS - 2));
                        doser_n_--;
                    }
                    doser_[doser_n_++] = {ul, conc};
                }
            } else if (ul < 0) {
                doser_give(-ul);
            }
        }
    }
    // Decided by position, not by `broken`: a broken-off operation that had no distance to cover
    // still counts as completed.
    bool completed = reached == dv.to;
    dv.pos = reached;
    dv.running = false;
    // A homing that did not reach home leaves the drive without its reference;
    // a run keeps it (the controller counts the steps it made).
    if (dv.homing) {
        dv.homed = completed;
        if (completed) dv.homings++;
    } else if (completed) {
        dv.runs++;
    }
}

// Liquid leaves the needle tip: into the furnace when the needle is down over
// it, else it is lost.
void sim_model::doser_give(double ul) {
    double amount = 0, given = 0;
    // Last in, first out. With 5 ul of 1.0 drawn first and 10 ul of air after it, giving 12 ul
    // expels the air and 2 ul of solution, an amount of 2. The loop also ends when the doser runs
    // empty, and 1e-9 absorbs rounding remainders.
    while (ul > 1e-9 && doser_n_ > 0) {
        segment& s = doser_[doser_n_ - 1];
        double take = std::min(ul, s.ul);
        amount += take * s.conc;
        given += take;
        s.ul -= take;
        ul -= take;
        if (s.ul <= 1e-9) doser_n_--;
    }
    deliver(given, amount);
}

void sim_model::deliver(double ul, double amount) {
    (void)ul;
    // The analyte adds to what is already in the furnace, so repeated doses accumulate.
    if (needle_down() && cup_under_needle() == SIM_FURNACE_CUP) analyte_ += amount;
}

void sim_model::break_off(uint64_t t) {
    for (int d = 1; d <= SIM_DRIVES; d++) {
        sim_drive& dv = drives_[d - 1];
        if (!dv.running) continue;
        bool home = dv.homing;
        finish_drive(d, t, true);
        // The completion queued for the planned end goes first; the early one is then sent under
        // the operation's own opcode, so faults set for 0x11 or 0x15 apply to it. Its value is 0,
        // as for a full run.
        remove_pending(d);
        uint8_t ok = 0;
        emit(home ? 0x15 : 0x11, &ok, 1, t + SIM_ANSWER_US, d);
    }
    cyclic_op_ = 0;
}

// Runs the model's clock to t: drive completions in their order, the furnace.
void sim_model::advance(uint64_t t) {
    for (;;) {
        int first = 0;
        for (int d = 1; d <= SIM_DRIVES; d++) {
            const sim_drive& dv = drives_[d - 1];
            // Picks the earliest completion due by t. The strict comparison gives a tie to the
            // lower drive number.
            if (dv.running && dv.done_us <= t && (first == 0 || dv.done_us < drives_[first - 1].done_us)) first = d;
        }
        if (first == 0) break;
        uint64_t when = drives_[first - 1].done_us;
        // The furnace runs up to the completion before the drive finishes, so a sample dropped by
        // it starts to atomize at that time and not earlier.
        physics(when);
        finish_drive(first, when, false);
    }
    physics(t);
}

double sim_model::delivered_power() const {
    if (!heat_.on) return 0;
    return power_reading();
}

double sim_model::target_temp() const {
    if (!heat_.on) return SIM_AMBIENT_C;
    // Power 736 with a skip period of 1 counts as 368, which the curve puts at about 2179 degrees.
    double p = delivered_power() / (1.0 + heat_.period);
    return interp(k_temp_power, N_TEMP, p);
}

void sim_model::physics(uint64_t t) {
    // The clock goes forward only. A read at the PC's time after a byte has run the model to its
    // later arrival time changes nothing.
    if (t <= now_us_) return;
    // Holds for the whole interval, since arrive() advances to a command's time before the command
    // changes the heating.
    double target = target_temp();
    while (now_us_ < t) {
        bool steady = std::fabs(temp_c_ - target) < 1e-3 && vapour_ < 1e-12 &&
                      (analyte_ < 1e-12 || temp_c_ < SIM_ATOMIZE_C);
        // Lets a long idle time pass in one jump. Analyte lying in a furnace below the atomization
        // temperature does not prevent it, because nothing happens to it there.
        if (steady) {
            temp_c_ = target;
            now_us_ = t;
            break;
        }
        uint64_t step = std::min<uint64_t>(STEP_US, t - now_us_);
        double dt = step / 1e6;
        // The exact solution of the lag for a constant target, so the step length does not affect
        // the temperature: 10 ms closes about 2.5 % of the gap.
        temp_c_ = target + (temp_c_ - target) * std::exp(-dt / SIM_FURNACE_TAU_S);
        double el = std::exp(-SIM_VAPOUR_LOSS_RATE * dt);
        if (temp_c_ >= SIM_ATOMIZE_C && analyte_ > 0) {
            double ea = std::exp(-SIM_ATOMIZE_RATE * dt);
            // The two rates must differ, or this divides by zero. With 3 and 6 per second k is 1.
            double k = SIM_ATOMIZE_RATE / (SIM_VAPOUR_LOSS_RATE - SIM_ATOMIZE_RATE);
            // The exact result for analyte turning to vapour while vapour is lost; it needs
            // analyte_ from before the step, hence the order. From a hot furnace the peak comes
            // after ln 2 / 3 = 0.23 s, where ea = 0.5 and el = 0.25 leave a quarter of the dose as
            // vapour.
            vapour_ = vapour_ * el + analyte_ * k * (ea - el);
            analyte_ *= ea;
            if (analyte_ < 1e-12) analyte_ = 0;
        } else {
            vapour_ *= el;
        }
        // Cuts the endless exponential tail so that the steady test can succeed again.
        if (vapour_ < 1e-12) vapour_ = 0;
        now_us_ += step;
    }
}

// --- readings ---------------------------------------------------------------

uint16_t sim_model::power_reading() const {
    if (heat_.mode & 0x01) return heat_.power;  // constant-power regulation
    // Without bit 0 the angle decides. An angle still at 0 lies left of the curve and gives its
    // highest power, 1400.
    return clamp16(interp(k_power_angle, N_ANGLE, heat_.angle));
}

uint16_t sim_model::angle_reading() const {
    if (heat_.mode & 0x01) return clamp16(interp_inverse_falling(k_power_angle, N_ANGLE, heat_.power));
    return heat_.angle;
}

double sim_model::absorbance() const {
    // With the vapour's rate constants the peak of the vapour is a quarter of the
    // analyte given, so the peak absorbance is sensitivity x analyte.
    double a = vapour_ * sensitivity_ / 0.25 + flame_conc_ * SIM_FLAME_SENSITIVITY;
    // The ceiling applies to the furnace and flame parts together.
    return std::min(a, 4.0);
}

// Baselines and the peak are in 12-bit codes; a 10-bit board delivers them
// divided by the factor the programs multiply 10-bit values by (1023 -> 4095).
int sim_model::adc_value(int ch) const {
    if (ch < 0 || ch >= SIM_ADC_CHANNELS) return 0;
    double a = absorbance();
    double v = adc_base_[ch];
    // At absorbance 0.5 the baseline 3475 falls to about 1099, which a 10-bit board delivers as
    // 275; channel 2 rises meanwhile from 801 to 2448.
    if (ch == 0) v = v * std::pow(10.0, -a);
    else if (ch == 2) v = v + (baseline_log() - log_zero_ + a) * SIM_LOG_CODES_PER_UNIT;
    // Limits the 12-bit value first, so channel 2 saturates at the ends of the range for either
    // resolution.
    v = std::clamp(v, 0.0, 4095.0);
    if (adc_bits_ == 10) return (int)std::min(1023L, std::lround(v / 4.00293));
    return (int)std::lround(v);
}

uint8_t sim_model::bus(uint8_t addr) const {
    if (addr != 0xD0) return bus_[addr];
    // Home sensors: bit 2 + d is set while drive d stands at home.
    uint8_t s = 0;
    for (int d = 1; d <= SIM_DRIVES; d++) {
        const sim_drive& dv = drives_[d - 1];
        // Drive 1 is bit 3 and drive 5 bit 7, so all five at home read 0xF8. A new model reads 0:
        // its drives stand at 0 but have not been homed.
        if (dv.homed && dv.pos == 0 && !dv.running) s |= (uint8_t)(1 << (2 + d));
    }
    return s;
}

bool sim_model::needle_down() const { return drives_[0].pos >= SIM_NEEDLE_DOWN; }

int sim_model::cup_under_needle() const {
    // Indexes are one below the drive numbers: drive 4 rotates, drive 2 moves forward. Both must
    // match to the step, and the first type is searched first.
    int32_t l = drives_[3].pos, f = drives_[1].pos;
    for (int type = 0; type < 2; type++)
        for (int c = 0; c < SIM_CUPS; c++)
            if (sim_cup_rotation[type][c] == l && -sim_cup_forward[type][c] == f) return c;
    return -1;
}

double sim_model::doser_volume() const {
    double v = 0;
    for (int i = 0; i < doser_n_; i++) v += doser_[i].ul;
    return v;
}

double sim_model::doser_analyte() const {
    double v = 0;
    for (int i = 0; i < doser_n_; i++) v += doser_[i].ul * doser_[i].conc;
    return v;
}

// --- settings and faults ----------------------------------------------------

// The absorbance channels 0 and 1 show at their baselines. A dark channel
// counts as one code, so that the logarithm stays finite.
double sim_model::baseline_log() const {
    return std::log10((double)std::max(adc_base_[1], 1) / std::max(adc_base_[0], 1));
}

void sim_model::set_adc(int ch, int value) {
    if (ch < 0 || ch >= SIM_ADC_CHANNELS) return;
    adc_base_[ch] = std::clamp(value, 0, 4095);
    // Setting channel 2 takes the present levels as its zero. Changing channel 0 alone from 3475
    // to 1738 afterwards raises channel 2 by about 991 codes.
    if (ch == 2) log_zero_ = baseline_log();
}

int sim_model::adc_baseline(int ch) const {
    if (ch < 0 || ch >= SIM_ADC_CHANNELS) return 0;
    return adc_base_[ch];
}

void sim_model::set_adc_bits(int bits) { adc_bits_ = bits == 10 ? 10 : 12; }

bool sim_model::set_flame_concentration(double conc) {
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(conc >= 0)) return false;
    flame_conc_ = conc;
    return true;
}

bool sim_model::set_cup_concentration(int cup, double conc) {
    if (cup < 1 || cup > SIM_FURNACE_CUP || !(conc >= 0)) return false;
    cup_conc_[cup] = conc;
    return true;
}

double sim_model::cup_concentration(int cup) const {
    if (cup < 0 || cup >= SIM_CUPS) return 0;
    return cup_conc_[cup];
}

bool sim_model::fault_reply_byte(uint8_t opcode, int index, uint8_t value, int count) {
    if (index < 0 || index >= MAX_REPLY || count < 0) return false;
    // Takes the first free slot; with all MAX_FAULTS in use the fault is not set and the caller
    // gets false.
    for (byte_fault& f : faults_) {
        if (f.used) continue;
        f = byte_fault{true, opcode, index, value, 0, false, count};
        return true;
    }
    return false;
}

bool sim_model::fault_tag(int triple, uint8_t tag, int count) {
    if (triple < 0 || triple * 3 >= MAX_REPLY) return false;
    // Triples are counted as sent, not by mode bit: mode 0x06 sends tags 02, 03 and 04, so triple
    // 2, at byte 6, is the one tagged 04.
    return fault_reply_byte(0x19, triple * 3, tag, count);
}

bool sim_model::fault_line_errors(uint8_t opcode, int index, uint16_t errors, int count) {
    if (index < 0 || index >= MAX_REPLY || count < 0) return false;
    for (byte_fault& f : faults_) {
        if (f.used) continue;
        // The byte's value is left as it is; only the flags travel with it to to_pc().
        f = byte_fault{true, opcode, index, 0, errors, true, count};
        return true;
    }
    return false;
}

void sim_model::fault_clear() {
    silence_ = false;
    echo_faults_ = 0;
    late_us_ = 0;
    // Bytes already queued keep the values, flags and delays they were given.
    for (byte_fault& f : faults_) f.used = false;
}

std::string sim_model::state_text() const {
    char b[512];
    int n = std::snprintf(b, sizeof b,
                          "heating %s mode %02X power %04X angle %04X period %u valves %04X temp %.1f"
                          " absorbance %.4f analyte %.4f flame %.4f doser %.2f ul cup %d needle %s",
                          heat_.on ? "on" : "off", heat_.mode, heat_.power, heat_.angle, heat_.period, heat_.valves,
                          temp_c_, absorbance(), analyte_, flame_conc_, doser_volume(), cup_under_needle(),
                          needle_down() ? "down" : "up");
    // snprintf returns a negative number on an error, which must not turn into a huge length.
    std::string s(b, (size_t)std::max(0, n));
    for (int d = 1; d <= SIM_DRIVES; d++) {
        const sim_drive& dv = drives_[d - 1];
        n = std::snprintf(b, sizeof b, " drive%d %d%s%s", d, (int)dv.pos, dv.homed ? " homed" : "",
                          dv.running ? " running" : "");
        s.append(b, (size_t)std::max(0, n));
    }
    return s;
}

// --- log --------------------------------------------------------------------

std::string sim_log_table(const std::vector<sim_log_entry>& log) {
    std::vector<sim_log_entry> v(log);
    // Sorts a copy, so the caller's log keeps its order; entries with equal times stay in the
    // order they were logged.
    std::stable_sort(v.begin(), v.end(), [](const sim_log_entry& a, const sim_log_entry& b) { return a.t_us < b.t_us; });
    std::string s = "    time, ms  dir      byte\n";
    char line[96];
    for (const sim_log_entry& e : v) {
        int n = std::snprintf(line, sizeof line, "%12.3f  %s  %02X", e.t_us / 1000.0,
                              e.dir == SIM_FROM_PC ? "PC->CTL" : "CTL->PC", e.byte);
        s.append(line, (size_t)n);
        if (e.flags & SIM_LOG_IGNORED) s += "  ignored";
        if (e.flags & SIM_LOG_STRAY) s += "  stray";
        if (e.line_errors) {
            n = std::snprintf(line, sizeof line, "  line errors %04X", e.line_errors);
            s.append(line, (size_t)n);
        }
        s += '\n';
    }
    return s;
}

// Keeps the order of the log without sorting by time, and includes ignored and stray bytes.
std::vector<uint8_t> sim_log_bytes(const std::vector<sim_log_entry>& log, uint8_t dir) {
    std::vector<uint8_t> v;
    for (const sim_log_entry& e : log)
        if (e.dir == dir) v.push_back(e.byte);
    return v;
}

// --- the in-process peer ----------------------------------------------------

void sim_peer::on_init(uint8_t line_control, uint64_t now_us) {
    line_control_ = line_control;
    inits_++;
    // Opening the port again brings the clock up to date but does not reset the model: drives,
    // heating, faults and queued bytes carry over.
    model.sync(now_us);
}
