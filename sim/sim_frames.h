// Service-protocol frames as the radio's loader receives and builds them.
//
// Byte 0 is 0xF0 | n. A short frame (n = 0..14) has n bytes after byte 0 and a
// checksum: n + 2 bytes. A long frame (byte 0 = 0xFF) has an operation byte, a
// 16-bit length L (high byte first) and L more bytes, the checksum last: L + 4
// bytes. The checksum makes the 8-bit sum of the whole frame 0xFF.
//
// The assembler takes the PC's bytes one at a time. Between frames it skips
// bytes whose high nibble is not 0xF: no frame starts with them, and the loader
// waits for the next frame start instead of reading noise as a length.
#ifndef SIM_SIM_FRAMES_H
#define SIM_SIM_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t SIM_FRAME_START = 0xF0;
constexpr uint8_t SIM_LONG_FRAME = 0xFF;
constexpr size_t SIM_LONG_HEADER = 4;  // 0xFF, operation, L high, L low

// 0xFF minus the 8-bit sum of the bytes.
uint8_t sim_checksum(const uint8_t *bytes, size_t n);
// true when the 8-bit sum of the whole frame is 0xFF.
bool sim_checksum_ok(const std::vector<uint8_t> &frame);
// Appends the checksum of what is in frame.
void sim_append_checksum(std::vector<uint8_t> &frame);

class SimFrameAssembler {
public:
    // Takes one byte; true when it completes a frame (then frame() holds it
    // until the next byte is taken).
    bool take(uint8_t byte);
    bool in_frame() const { return !bytes_.empty() && !complete_; }
    // Bytes of the frame so far (or the complete frame).
    const std::vector<uint8_t> &frame() const { return bytes_; }
    // The frame's full length once known (0 before: a long frame needs its header).
    size_t expected_length() const;
    void reset();

private:
    std::vector<uint8_t> bytes_;
    bool complete_ = false;
};

#endif
