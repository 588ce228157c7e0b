/*
 * Computes frame checksums and cuts the incoming bytes into frames by the length each frame
 * announces.
 */
#include "sim/sim_frames.h"

uint8_t sim_checksum(const uint8_t *bytes, size_t n)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    // For F2 01 02 the sum is F5, so the checksum is 0A and the whole frame sums to FF.
    return static_cast<uint8_t>(0xFF - sum);
}

bool sim_checksum_ok(const std::vector<uint8_t> &frame)
{
    if (frame.empty()) return false;
    return sim_checksum(frame.data(), frame.size() - 1) == frame.back();
}

void sim_append_checksum(std::vector<uint8_t> &frame)
{
    frame.push_back(sim_checksum(frame.data(), frame.size()));
}

size_t SimFrameAssembler::expected_length() const
{
    if (bytes_.empty()) return 0;
    const uint8_t indicator = bytes_[0] & 0x0F;
    if (bytes_[0] != SIM_LONG_FRAME) return static_cast<size_t>(indicator) + 2;
    if (bytes_.size() < SIM_LONG_HEADER) return 0;
    // A header FF, operation, 01, 00 gives 256 + 4 = 260 bytes.
    return (static_cast<size_t>(bytes_[2]) << 8 | bytes_[3]) + SIM_LONG_HEADER;
}

bool SimFrameAssembler::take(uint8_t byte)
{
    // The finished frame is dropped only now, so a caller must use frame() before it passes the
    // next byte.
    if (complete_) reset();
    if (bytes_.empty() && (byte & 0xF0) != SIM_FRAME_START) return false;
    bytes_.push_back(byte);
    const size_t length = expected_length();
    complete_ = length != 0 && bytes_.size() >= length;
    return complete_;
}

void SimFrameAssembler::reset()
{
    bytes_.clear();
    complete_ = false;
}
