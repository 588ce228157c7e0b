// The service protocol's frames as the wire trace decodes them, from the bytes
// that went one way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio/trace_frames.h"
#include "tests/support/hex_bytes.h"

namespace {

// Checks the decoder of the wire trace against a table of byte runs. Each case gives the
// direction, the bytes and the lines expected; the test passes the first two to
// describe_service_frames, compares the words of the frames that come back and adds up their
// lengths. The runs are built from sealed frames, joined with operator+ where several follow each
// other, and spoiled where the checksum must not fit.
struct FrameCase {
    const char *what;
    bool from_pc;
    Bytes bytes;
    std::vector<std::string> lines;
};

// The left side is taken by value, so a shared run such as ACK is copied and stays as it was when
// a reply is appended.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The last byte of a sealed frame is its checksum, so flipping one bit there leaves header,
// address and data alone and only the verdict changes. The frame must not be empty, as back()
// needs a last byte.
Bytes spoiled(Bytes frame)
{
    frame.back() ^= 0x01;
    return frame;
}

const Bytes ACK = {0x50};

const std::vector<FrameCase> &frame_cases()
{
    // In a read request the third byte is the count and the next three hold memory and address: 41
    // 23 45 is code 4, FLASH, at 0x12345. Code 0 serves both EEPROMs: 0x000 is internal, 0x200
    // external. After FF the count takes two bytes and includes the address and the checksum, so
    // 00 05 means one data byte, and a reply with 00 10 needs 4 + 16 = 20 bytes.
    static const std::vector<FrameCase> cases = {
        {"read request", true, sealed({0xF5, 0x11, 0x10, 0x00, 0x00, 0x00}),
         {"read memory 03 internal EEPROM address 0x000 length 16, checksum ok"}},
        {"read request of FLASH, spoiled", true, spoiled(sealed({0xF5, 0x11, 0x0F, 0x41, 0x23, 0x45})),
         {"read memory 05 FLASH address 0x12345 length 15, checksum bad"}},
        {"read request of the external EEPROM's first byte", true, sealed({0xF5, 0x11, 0x01, 0x00, 0x02, 0x00}),
         {"read memory 02 external EEPROM address 0x200 length 1, checksum ok"}},
        {"write to RAM", true, sealed({0xFF, 0x17, 0x00, 0x05, 0x80, 0x20, 0x00, 0x47}),
         {"write memory 00 RAM address 0x2000 length 1, checksum ok"}},
        {"read request of a memory no command string names", true, sealed({0xF5, 0x11, 0x01, 0x20, 0x00, 0x10}),
         {"read memory code 2 address 0x00010 length 1, checksum ok"}},
        {"write of one byte", true, sealed({0xFF, 0x17, 0x00, 0x05, 0x00, 0x81, 0xFF, 0x03}),
         {"write memory 02 external EEPROM address 0x81FF length 1, checksum ok"}},
        {"raw request", true, sealed({0xF1, 0x19}), {"raw F119 length 3 (start the loader extension), checksum ok"}},
        {"the FLASH erase", true, sealed({0xF2, 0x15, 0x40}), {"raw F215 length 4 (erase FLASH), checksum ok"}},
        {"another raw request", true, sealed({0xF2, 0x15, 0x41}), {"raw F215 length 4, checksum ok"}},
        {"two requests at once", true, sealed({0xF1, 0x19}) + sealed({0xF2, 0x15, 0x40}),
         {"raw F119 length 3 (start the loader extension), checksum ok", "raw F215 length 4 (erase FLASH), checksum ok"}},
        {"the bootstrap's lead and first bytes", true, {0xFF, 0x31, 0x32}, {}},
        {"a bootstrap byte", true, {0xF5}, {}},
        {"bytes that are no frame", true, {0x31, 0x32, 0x33}, {}},
        {"acknowledgement alone", false, ACK, {"acknowledgement"}},
        {"acknowledgement and status", false, ACK + sealed({0xF3, 0x19, 0x00, 0x00}),
         {"acknowledgement", "status F3 length 5, checksum ok"}},
        {"a read reply, spoiled", false, ACK + spoiled(sealed({0xFF, 0x11, 0x00, 0x05, 0x00, 0x00, 0x00, 0xAB})),
         {"acknowledgement", "reply 11 memory 03 internal EEPROM address 0x000 length 1, checksum bad"}},
        {"a failed write", false, ACK + Bytes{0xF4, 0x85, 0x01, 0x02, 0x03, 0x00},
         {"acknowledgement", "write failed (85) length 6"}},
        {"refused", false, sealed({0xF1, 0x0A}), {"refused length 3, checksum ok"}},
        {"a reply cut short", false, ACK + Bytes{0xFF, 0x11, 0x00, 0x10, 0x00, 0x00},
         {"acknowledgement", "incomplete reply: 6 of 20 bytes"}},
        {"more after the reply", false, sealed({0xF3, 0x19, 0x00, 0x00}) + Bytes{0x77},
         {"status F3 length 5, checksum ok", "1 more bytes after the reply"}},
    };
    return cases;
}

// Each frame's words, and its bytes: together the frames cover every byte
// they were given, so that the trace's lines give back the whole run.
TEST(TraceFrames, EachFrameIsOneLineWithItsTypeAddressLengthAndChecksum)
{
    for (const FrameCase &c : frame_cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<TraceFrame> frames = describe_service_frames(c.from_pc, c.bytes.data(), c.bytes.size());
        std::vector<std::string> words;
        size_t covered = 0;
        for (const TraceFrame &f : frames) {
            words.push_back(f.words);
            covered += f.length;
        }
        EXPECT_EQ(c.lines, words);
        // Where no frame is expected the sum is 0, not the size. Otherwise leftovers count too: a
        // five-byte status followed by 77 must add up to 6.
        EXPECT_EQ(frames.empty() ? 0 : c.bytes.size(), covered);
    }
}

}  // namespace
