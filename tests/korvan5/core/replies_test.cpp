// The decoders of the controller's replies: bytes -> result, including where a
// reply is decided (the receivers stop reading there) and what the heating
// step's retry count is told about the triples before a fault.
#include <gtest/gtest.h>

#include <vector>

#include "core/replies.h"

namespace {

using bytes = std::vector<uint8_t>;

}  // namespace

// All six result fields are compared in every row, faults included, because a caller may use what
// was decoded before a fault. Values arrive low byte first: 0x34, 0x12 is 0x1234, and 0x93, 0x0D
// is 0x0D93 = 3475.
TEST(RepliesTest, HeatingReplies) {
    // On a fault, tag is the tag that was expected there and byte is what came instead, or 0 when
    // nothing wrong came, as in a short reply. Both are 0 when the reply is good. v0 and v1 follow
    // the order of the expected tags, not the order of arrival.
    struct row {
        const char* what;
        uint8_t mode;
        bool ten_bit;
        bytes in;
        reply_fault fault;
        int good;
        uint8_t tag, byte;  // at the fault
        int32_t v0, v1;
    };
    // Scaling depends on the kind of value: with ten_bit set, a signal of 0x3FF becomes 4095 while
    // a power of 0x3FF stays 1023. Zero differs too, being a fault for a power and a plain reading
    // for a signal.
    const row rows[] = {
        {"power", 0x84, false, {0x04, 0x34, 0x12}, REPLY_OK, 1, 0, 0, 0x1234, 0},
        {"power is not scaled on a 10-bit board", 0x85, true, {0x04, 0xFF, 0x03}, REPLY_OK, 1, 0, 0, 1023, 0},
        {"a power of 0: no feedback", 0x85, false, {0x04, 0x00, 0x00}, REPLY_NO_FEEDBACK, 0, 0x04, 0, 0, 0},
        {"two channels", 0xB1, false, {0x10, 0x93, 0x0D, 0x20, 0x99, 0x0D}, REPLY_OK, 2, 0, 0, 3475, 3481},
        {"signals of a 10-bit board scaled", 0xB1, true, {0x10, 0xFF, 0x03, 0x20, 0x00, 0x00}, REPLY_OK, 2, 0, 0,
         4095, 0},
        {"a signal of 0 is a reading", 0xC1, false, {0x40, 0x00, 0x00}, REPLY_OK, 1, 0, 0, 0, 0},
        {"the high byte is not masked", 0xC1, false, {0x40, 0xFF, 0xFF}, REPLY_OK, 1, 0, 0, 65535, 0},
        {"interlock and start: no reply", 0x80, false, {}, REPLY_OK, 0, 0, 0, 0, 0},
        // A status ends the reply at its byte: nothing of its triple follows.
        {"status in place of the tag", 0x84, false, {0x84}, REPLY_STATUS, 0, 0x04, 0x84, 0, 0},
        {"status in place of the second tag", 0xB1, false, {0x10, 0x93, 0x0D, 0xA0}, REPLY_STATUS, 1, 0x20, 0xA0, 3475,
         0},
        // A wrong tag is known once its triple is in.
        {"wrong tag, triple not yet in", 0xB1, false, {0x20, 0x93}, REPLY_SHORT, 0, 0x10, 0, 0, 0},
        {"wrong tag", 0xB1, false, {0x20, 0x93, 0x0D}, REPLY_WRONG_TAG, 0, 0x10, 0x20, 0, 0},
        // One good triple before the fault: the step's count of failures starts again.
        {"wrong second tag", 0xB1, false, {0x10, 0x93, 0x0D, 0x10, 0x99, 0x0D}, REPLY_WRONG_TAG, 1, 0x20, 0x10, 3475,
         0},
        {"a receive failed in the second triple", 0xB1, false, {0x10, 0x93, 0x0D, 0x20}, REPLY_SHORT, 1, 0x20, 0, 3475,
         0},
        {"nothing came", 0xC1, false, {}, REPLY_SHORT, 0, 0x40, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The size passed is exactly what has arrived, so a cut-off reply is just a shorter
        // vector. For an empty one data() may be null, so the decoder has to check the size before
        // it reads.
        heating_reply h = decode_heating_reply(r.mode, r.in.data(), r.in.size(), r.ten_bit);
        EXPECT_EQ(h.fault, r.fault);
        EXPECT_EQ(h.good, r.good);
        EXPECT_EQ(h.tag, r.tag);
        EXPECT_EQ(h.byte, r.byte);
        // A value is stored once its tag has matched: {0x20, 0x93, 0x0D} in place of tag 0x10
        // leaves value[0] at 0, while a fault in the second triple keeps 3475 from the first.
        EXPECT_EQ(h.value[0], r.v0);
        EXPECT_EQ(h.value[1], r.v1);
    }
}

// The order of the tags matters as well as the set, since it fixes which triple fills which value.
// The modes 0x85, 0xB1 and 0xC1 have bits 0x80 and 0x01 set, and neither adds a tag there. Mode
// 0x7F gives seven tags, so HEATING_TRIPLES_MAX must be at least 7.
TEST(RepliesTest, HeatingModesAndTheirTags) {
    const struct {
        uint8_t mode;
        bytes tags;
    } rows[] = {
        {0x80, {}},
        {0x85, {0x04}},
        {0xB1, {0x10, 0x20}},
        {0xC1, {0x40}},
        {0x7F, {0x02, 0x03, 0x04, 0x08, 0x10, 0x20, 0x40}},
    };
    for (const auto& r : rows) {
        uint8_t tags[HEATING_TRIPLES_MAX];
        int n = heating_reply_tags(r.mode, tags);
        // The array is not initialised, so just the n entries written are compared; n = 0 gives an
        // empty list. The cast to int makes the mode print as a number, since a uint8_t would
        // print as a character.
        EXPECT_EQ(bytes(tags, tags + n), r.tags) << std::hex << (int)r.mode;
    }
}

TEST(RepliesTest, AdcReplies) {
    struct row {
        const char* what;
        bool ten_bit;
        bytes in;
        reply_fault fault;
        uint8_t status;
        int16_t value;
    };
    // On a 12-bit board the value is masked: 0xFF, 0xFF gives 0xFFF = 4095. On a 10-bit board it
    // is scaled by 4095/1023 and rounded, so 200 gives 800.6 and then 801. With a fault the value
    // stays 0 even if data bytes came, as with 0xA0, 0x12, 0x34.
    const row rows[] = {
        {"12 bits", false, {0x00, 0x21, 0x03}, REPLY_OK, 0, 0x321},
        {"the high byte's top bits are not the value", false, {0x00, 0xFF, 0xFF}, REPLY_OK, 0, 4095},
        {"10-bit 1023 is 4095", true, {0x00, 0xFF, 0x03}, REPLY_OK, 0, 4095},
        {"10-bit 200", true, {0x00, 0xC8, 0x00}, REPLY_OK, 0, 801},
        {"more than 10 bits is held to the top code", true, {0x00, 0xFF, 0x0F}, REPLY_OK, 0, 4095},
        // The reply is read whole, a status included.
        {"a status alone does not decide", false, {0x81}, REPLY_SHORT, 0, 0},
        {"status", false, {0x81, 0x00, 0x00}, REPLY_STATUS, 0x81, 0},
        {"ADC not ready", false, {0xA0, 0x12, 0x34}, REPLY_STATUS, 0xA0, 0},
        {"a status byte that is neither 0 nor a status", false, {0x05, 0x21, 0x03}, REPLY_OUT_OF_STEP, 0x05, 0},
        {"two bytes", false, {0x00, 0x21}, REPLY_SHORT, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        adc_reply a = decode_adc_reply(r.in.data(), r.in.size(), r.ten_bit);
        EXPECT_EQ(a.fault, r.fault);
        EXPECT_EQ(a.status, r.status);
        EXPECT_EQ(a.value, r.value);
    }
}

TEST(RepliesTest, EchoAndDriveReplies) {
    const struct {
        bytes in;
        // The position of 0x53 counts: in second place it is a wrong echo. Three bytes are short
        // even though the first one is right.
        reply_fault fault;
    } echoes[] = {
        {{0x53, 0x11, 0x22, 0x33}, REPLY_OK},
        {{0x11, 0x53, 0x22, 0x33}, REPLY_WRONG_ECHO},
        {{0x53, 0x11, 0x22}, REPLY_SHORT},
    };
    for (const auto& e : echoes) EXPECT_EQ(decode_echo(e.in.data(), e.in.size()).fault, e.fault) << e.in.size();

    const struct {
        bytes in;
        reply_fault fault;
        uint8_t status;
    } drives[] = {
        {{0x00}, REPLY_OK, 0},
        {{0x7F}, REPLY_OK, 0},
        {{0x82}, REPLY_STATUS, 0x82},
        {{}, REPLY_SHORT, 0},
    };
    for (const auto& d : drives) {
        drive_reply r = decode_drive_reply(d.in.data(), d.in.size());
        EXPECT_EQ(r.fault, d.fault);
        EXPECT_EQ(r.status, d.status);
    }
}
