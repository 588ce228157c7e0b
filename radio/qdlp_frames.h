// Frames of the radio service protocol, as bytes: building the requests and
// measuring and checking the replies. Pure functions over buffers; nothing here
// touches the serial line.
//
// Frame layout (multi-byte fields high byte first):
//   byte 0 = 0xF0 | n. Short frame (n 0..14): n bytes follow, then the checksum;
//   n + 2 bytes in all. Long frame (byte 0 = 0xFF): operation, 16-bit length L,
//   then L bytes, the checksum last; L + 4 bytes in all.
//   Checksum: 0xFF minus the 8-bit sum of every byte before it, so that the whole
//   frame sums to 0xFF.
//   A radio address is three bytes: memory code in the top nibble of the first,
//   then address bits 19..0.
#ifndef RADIO_QDLP_FRAMES_H
#define RADIO_QDLP_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t QDLP_FRAME_MARK = 0xF0;       // high nibble of byte 0 of every request
constexpr uint8_t QDLP_LONG_FRAME = 0xFF;       // byte 0 of a long frame
constexpr uint8_t QDLP_LENGTH_NIBBLE = 0x0F;
constexpr uint8_t QDLP_READ_REQUEST = 0xF5;     // byte 0 of a read request: five bytes follow
constexpr int QDLP_READ_REQUEST_LENGTH = 7;
constexpr int QDLP_LONG_HEADER = 4;             // byte 0, operation, length high and low
constexpr int QDLP_ADDRESSED_HEADER = 7;        // long header and the three address bytes
constexpr int QDLP_ADDRESS_BYTES = 3;
constexpr uint32_t QDLP_ADDRESS_MASK = 0xFFFFF; // 20 address bits below the memory code

// Reply forms, by their first byte.
constexpr uint8_t QDLP_REPLY_REFUSED = 0xF1;    // ends the command
constexpr uint8_t QDLP_REPLY_SHORT = 0xF3;
constexpr uint8_t QDLP_REPLY_STATUS = 0xF4;
constexpr int QDLP_REPLY_SHORT_LENGTH = 5;
constexpr int QDLP_REPLY_STATUS_LENGTH = 6;
constexpr int QDLP_REPLY_HEAD = 3;              // bytes read before the form is known

// The whole length of a reply frame whose first bytes (for a long frame the
// first four) lie in frame: 5, 6 or L + 4; 0 for no known form or a refusal.
size_t qdlp_reply_length(const uint8_t *frame);

// Whether a well-formed reply of length bytes answers the request frame: a read
// only by a long frame of the read's operation, memory code and address that
// carries exactly the bytes asked; a write (or image block) only by a six-byte
// status frame. Raw requests take any reply.
bool qdlp_read_reply_answers(const uint8_t *request, const uint8_t *reply, size_t length);
bool qdlp_write_reply_answers(const uint8_t *reply, size_t length);

uint8_t qdlp_checksum(const uint8_t *bytes, size_t n);
bool qdlp_checksum_ok(const uint8_t *frame, size_t length);

// Writes A2 A1 A0 of address with memory_code above bit 19.
void qdlp_put_address(uint8_t *at, uint8_t memory_code, uint32_t address);

// The 16-bit length L of a long frame.
int qdlp_long_length(const uint8_t *frame);

// Bytes of a request frame as its first bytes describe it: L + 4 for a long
// frame, n + 2 for a short one.
int qdlp_frame_length(const uint8_t *frame);

// Encodes a raw request text (pairs of hex digits, ending at the end of the
// text or a line feed) into frame, with its checksum after it. The text must
// describe itself: a short frame needs at least 4 digits and n + 1 bytes, a
// long frame at least 8 digits and L + 3 bytes; an odd digit count is refused.
// Returns the frame's length, or -1 when the text is refused. capacity bounds
// what is written.
int qdlp_encode_raw(const std::string &text, uint8_t *frame, size_t capacity);

// The read request 0xF5 0x11 N A2 A1 A0 checksum; 7 bytes.
void qdlp_build_read(uint8_t *frame, uint8_t memory_code, uint32_t address, uint8_t count);

// The head of a write request (0xFF 0x17 L A2 A1 A0, L = data_count + 4) for
// data_count data bytes that the caller puts from byte 7; then qdlp_seal_write
// adds the checksum after them. Returns the frame's length.
void qdlp_build_write_head(uint8_t *frame, uint8_t memory_code, uint32_t address, int data_count);
int qdlp_seal_write(uint8_t *frame, int data_count);

#endif
