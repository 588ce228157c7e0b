// The service protocol's frames as the wire trace decodes them, from the bytes
// that went one way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/trace_frames.h"
#include "tests/support/hex_bytes.h"

namespace {

// Runs a table of byte sequences through the trace's decoder and compares the lines it gives, with
// the direction deciding whether bytes are read as requests or as answers. Rows are composed from
// sealed frames, which gain a checksum byte, and from raw bytes for input that is cut short or no
// frame. Spoiling a sealed frame gives the bad checksum cases.
struct FrameCase {
    const char *what;
    bool from_pc;
    Bytes bytes;
    std::vector<std::string> lines;
};

// The left side is taken by value, so appending to it leaves a shared operand such as ACK
// unchanged.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Flipping one bit of the last byte breaks the checksum but leaves the length and the other fields
// readable, so the decoder must still describe them. The frame must not be empty.
Bytes spoiled(Bytes frame)
{
    frame.back() ^= 0x01;
    return frame;
}

const Bytes ACK = {0x50};

const std::vector<FrameCase> &frame_cases()
{
    // In a short frame the first byte's low digit plus two is the whole length: F3 gives 5. After
    // FF a two-byte count covers what follows it, checksum included: 00 10 makes 4 + 16 = 20
    // bytes, of which the cut reply has 6, the acknowledgement not counted. In the spoiled FLASH
    // request, 41 23 45 splits into memory 4 and address 0x12345.
    static const std::vector<FrameCase> cases = {
        {"read request", true, sealed({0xF5, 0x11, 0x10, 0x00, 0x00, 0x00}),
         {"read memory 0 address 0x00000 length 16 checksum ok"}},
        {"read request of FLASH, spoiled", true, spoiled(sealed({0xF5, 0x11, 0x0F, 0x41, 0x23, 0x45})),
         {"read memory 4 address 0x12345 length 15 checksum bad"}},
        {"write of one byte", true, sealed({0xFF, 0x17, 0x00, 0x05, 0x00, 0x81, 0xFF, 0x03}),
         {"write memory 0 address 0x081FF length 1 checksum ok"}},
        {"raw request", true, sealed({0xF1, 0x19}), {"raw F119 length 3 checksum ok"}},
        {"two requests at once", true, sealed({0xF1, 0x19}) + sealed({0xF2, 0x15, 0x40}),
         {"raw F119 length 3 checksum ok", "raw F215 length 4 checksum ok"}},
        {"the bootstrap's lead and first bytes", true, {0xFF, 0x31, 0x32}, {}},
        {"a bootstrap byte", true, {0xF5}, {}},
        {"bytes that are no frame", true, {0x31, 0x32, 0x33}, {}},
        {"acknowledgement alone", false, ACK, {"acknowledgement"}},
        {"acknowledgement and status", false, ACK + sealed({0xF3, 0x19, 0x00, 0x00}),
         {"acknowledgement", "status F3 length 5 checksum ok"}},
        {"a read reply, spoiled", false, ACK + spoiled(sealed({0xFF, 0x11, 0x00, 0x05, 0x00, 0x00, 0x00, 0xAB})),
         {"acknowledgement", "reply 11 memory 0 address 0x00000 length 1 checksum bad"}},
        {"a failed write", false, ACK + Bytes{0xF4, 0x85, 0x01, 0x02, 0x03, 0x00},
         {"acknowledgement", "write failed (85) length 6"}},
        {"refused", false, sealed({0xF1, 0x0A}), {"refused length 3 checksum ok"}},
        {"a reply cut short", false, ACK + Bytes{0xFF, 0x11, 0x00, 0x10, 0x00, 0x00},
         {"acknowledgement", "incomplete reply: 6 of 20 bytes"}},
        {"more after the reply", false, sealed({0xF3, 0x19, 0x00, 0x00}) + Bytes{0x77},
         {"status F3 length 5 checksum ok", "1 more bytes after the reply"}},
    };
    return cases;
}

TEST(TraceFrames, EachFrameIsOneLineWithItsTypeAddressLengthAndChecksum)
{
    for (const FrameCase &c : frame_cases()) {
        // Names the row in a failure message, since the rows share one comparison and a mismatch
        // doesn't end the loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.lines, describe_service_frames(c.from_pc, c.bytes.data(), c.bytes.size()));
    }
}

}  // namespace
