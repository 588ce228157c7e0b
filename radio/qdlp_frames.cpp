/*
 * Turns commands into request frames and judges replies, working only on buffers the caller owns.
 * Reads and raw requests are finished in one call, checksum included. A write takes three steps in
 * fixed order: build the head, put the data in from byte 7, then seal, since the checksum covers
 * the data. For replies, the measured length serves the checksum test and then the test that the
 * reply answers its request.
 */
#include "radio/qdlp_frames.h"

#include <algorithm>

#include "core/hex_text.h"
#include "radio/protqdlp.h"

namespace {
constexpr size_t RAW_SHORT_MIN_DIGITS = 4;  // byte 0 and at least one more
constexpr size_t RAW_LONG_MIN_DIGITS = 8;   // byte 0, operation and the two length bytes
}

uint8_t qdlp_checksum(const uint8_t *bytes, size_t n)
{
    // The sum wraps at 8 bits: F5 11 10 00 00 00 adds up to 0x16, so the checksum is 0xE9.
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(0xFF - sum);
}

bool qdlp_checksum_ok(const uint8_t *frame, size_t length)
{
    // Length 0 is refused first, because length - 1 would wrap to a huge count.
    return length >= 1 && qdlp_checksum(frame, length - 1) == frame[length - 1];
}

void qdlp_put_address(uint8_t *at, uint8_t memory_code, uint32_t address)
{
    // Code 2 with address 0x12345 gives 21 23 45; address bits above 19 are dropped so they cannot
    // alter the memory code.
    at[0] = static_cast<uint8_t>((memory_code << 4) | ((address >> 16) & 0x0F));
    at[1] = static_cast<uint8_t>(address >> 8);
    at[2] = static_cast<uint8_t>(address);
}

bool qdlp_read_reply_answers(const uint8_t *request, const uint8_t *reply, size_t length)
{
    const size_t asked = request[2];
    // The length is compared before the address bytes, so a reply too short to hold them fails
    // without their being read. For 255 bytes asked it must be 263.
    return reply[0] == QDLP_LONG_FRAME && reply[1] == request[1] &&
           length == QDLP_ADDRESSED_HEADER + asked + 1 &&
           std::equal(request + 3, request + 3 + QDLP_ADDRESS_BYTES, reply + QDLP_LONG_HEADER);
}

bool qdlp_write_reply_answers(const uint8_t *reply, size_t length)
{
    // What follows the status frame's first byte is the radio's; only the
    // failed-write report (tested before) has a meaning defined here.
    return reply[0] == QDLP_REPLY_STATUS && length == QDLP_REPLY_STATUS_LENGTH;
}

size_t qdlp_reply_length(const uint8_t *frame)
{
    switch (frame[0]) {
    case QDLP_REPLY_SHORT: return QDLP_REPLY_SHORT_LENGTH;
    case QDLP_REPLY_STATUS: return QDLP_REPLY_STATUS_LENGTH;
    case QDLP_LONG_FRAME: return static_cast<size_t>(qdlp_long_length(frame)) + QDLP_LONG_HEADER;
    default: return 0;
    }
}

int qdlp_long_length(const uint8_t *frame) { return frame[2] * 256 + frame[3]; }

int qdlp_frame_length(const uint8_t *frame)
{
    const int n = frame[0] & QDLP_LENGTH_NIBBLE;
    if (n == QDLP_LENGTH_NIBBLE) return qdlp_long_length(frame) + QDLP_LONG_HEADER;
    return n + 2;
}

int qdlp_encode_raw(const std::string &text, uint8_t *frame, size_t capacity)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] != '\n') ++digits;
    // A lone digit at the end would be half a byte: the radio cannot be sent it.
    if (digits % 2 != 0) return -1;
    const size_t bytes = digits / 2;
    // One byte beyond the text is reserved for the checksum.
    if (bytes + 1 > capacity) return -1;
    for (size_t i = 0; i < bytes; ++i) frame[i] = ASCII_to_Binary(text[2 * i], text[2 * i + 1]);

    // Empty text leaves frame[0] unwritten, so it must be refused before that byte is examined.
    if (bytes == 0) return -1;
    const int n = frame[0] & QDLP_LENGTH_NIBBLE;
    if (n == QDLP_LENGTH_NIBBLE) {
        if (digits < RAW_LONG_MIN_DIGITS) return -1;
        // L counts the checksum, which the text omits: FF 11 00 02 AA has L = 2 and 5 bytes, and
        // becomes a 6-byte frame.
        if (bytes != static_cast<size_t>(qdlp_long_length(frame)) + 3) return -1;
    } else {
        if (digits < RAW_SHORT_MIN_DIGITS) return -1;
        if (bytes != static_cast<size_t>(n) + 1) return -1;
    }
    frame[bytes] = qdlp_checksum(frame, bytes);
    return static_cast<int>(bytes + 1);
}

void qdlp_build_read(uint8_t *frame, uint8_t memory_code, uint32_t address, uint8_t count)
{
    frame[0] = QDLP_READ_REQUEST;
    frame[1] = QDLP_OP_READ;
    frame[2] = count;
    qdlp_put_address(frame + 3, memory_code, address);
    frame[6] = qdlp_checksum(frame, 6);
}

void qdlp_build_write_head(uint8_t *frame, uint8_t memory_code, uint32_t address, int data_count)
{
    // 512 data bytes give 516, sent as 02 04.
    const int length = data_count + QDLP_ADDRESS_BYTES + 1;  // address, data and checksum
    frame[0] = QDLP_LONG_FRAME;
    frame[1] = QDLP_OP_WRITE;
    frame[2] = static_cast<uint8_t>(length >> 8);
    frame[3] = static_cast<uint8_t>(length);
    qdlp_put_address(frame + QDLP_LONG_HEADER, memory_code, address);
}

int qdlp_seal_write(uint8_t *frame, int data_count)
{
    const int body = QDLP_ADDRESSED_HEADER + data_count;
    frame[body] = qdlp_checksum(frame, static_cast<size_t>(body));
    return body + 1;
}
