/*
 * Turns the bytes of one direction of the wire into readable lines. The PC's bytes are walked
 * frame by frame and described only if they divide into whole frames, while the radio's are taken
 * as an optional acknowledgement and one reply, with a cut or overlong reply reported as such.
 * Lengths are settled before a frame is handed to the function that words it, so those functions
 * read complete frames.
 */
#include "driver/trace_frames.h"

#include <cstdio>

#include "radio/qdlp_frames.h"

namespace {

constexpr unsigned char ACKNOWLEDGE = 0x50;
constexpr unsigned char WRITE_OPERATION = 0x17;
constexpr unsigned char WRITE_FAILED = 0x85;
constexpr size_t REFUSED_LENGTH = 3;
constexpr size_t SMALLEST_REQUEST = 3;  // two bytes of raw text and the checksum
// The upper four bits mark the first byte of a frame; the lower four tell its kind.
constexpr unsigned char MARK_MASK = 0xF0;

const char *checksum_words(const unsigned char *frame, size_t length)
{
    return qdlp_checksum_ok(frame, length) ? "checksum ok" : "checksum bad";
}

// Memory and address share three bytes: the top four bits are the memory, the other twenty the
// address, high byte first. 41 00 00 is memory 4, address 0x10000.
unsigned memory_of(const unsigned char *address) { return address[0] >> 4; }
unsigned long address_of(const unsigned char *address)
{
    return ((address[0] & 0x0Ful) << 16) | (static_cast<unsigned long>(address[1]) << 8) | address[2];
}

std::string request_line(const unsigned char *f, size_t length)
{
    char line[128];
    // A read request has its address at byte 3 and the count asked at byte 2; a write has its
    // address at byte 4, and its data count is what remains after the header and the checksum
    // byte. The length test keeps that unsigned subtraction from wrapping.
    if (f[0] == QDLP_READ_REQUEST && length == QDLP_READ_REQUEST_LENGTH) {
        std::snprintf(line, sizeof line, "read memory %u address 0x%05lX length %u %s", memory_of(f + 3),
                      address_of(f + 3), f[2], checksum_words(f, length));
    } else if (f[0] == QDLP_LONG_FRAME && f[1] == WRITE_OPERATION && length > QDLP_ADDRESSED_HEADER) {
        std::snprintf(line, sizeof line, "write memory %u address 0x%05lX length %zu %s", memory_of(f + 4),
                      address_of(f + 4), length - QDLP_ADDRESSED_HEADER - 1, checksum_words(f, length));
    } else {
        std::snprintf(line, sizeof line, "raw %02X%02X length %zu %s", f[0], f[1], length, checksum_words(f, length));
    }
    return line;
}

std::string reply_line(const unsigned char *f, size_t length)
{
    char line[128];
    // The order matters: a refusal's second byte is not taken for the failure code, and a failed
    // write is named as such even in a long frame.
    if (f[0] == QDLP_REPLY_REFUSED) {
        std::snprintf(line, sizeof line, "refused length %zu %s", length, checksum_words(f, length));
    } else if (f[1] == WRITE_FAILED) {
        std::snprintf(line, sizeof line, "write failed (85) length %zu", length);
    } else if (f[0] == QDLP_LONG_FRAME && length > QDLP_ADDRESSED_HEADER) {
        std::snprintf(line, sizeof line, "reply %02X memory %u address 0x%05lX length %zu %s", f[1], memory_of(f + 4),
                      address_of(f + 4), length - QDLP_ADDRESSED_HEADER - 1, checksum_words(f, length));
    } else {
        std::snprintf(line, sizeof line, "status %02X length %zu %s", f[0], length, checksum_words(f, length));
    }
    return line;
}

std::string incomplete_line(const char *what, size_t got, size_t length)
{
    char line[96];
    std::snprintf(line, sizeof line, "incomplete %s: %zu of %zu bytes", what, got, length);
    return line;
}

// Frames back to back; none at all when a byte belongs to no whole frame.
std::vector<std::string> requests(const unsigned char *bytes, size_t n)
{
    std::vector<std::string> lines;
    if (n < SMALLEST_REQUEST) return lines;
    for (size_t at = 0; at < n;) {
        const unsigned char *f = bytes + at;
        const size_t left = n - at;
        // The PC writes every request whole: bytes that do not make whole
        // frames are the bootstrap's, which has none.
        if ((f[0] & MARK_MASK) != QDLP_FRAME_MARK) return {};
        // A long frame's length is in its header, so the header must be there before the length is
        // asked for.
        if (f[0] == QDLP_LONG_FRAME && left < static_cast<size_t>(QDLP_LONG_HEADER)) return {};
        const size_t length = static_cast<size_t>(qdlp_frame_length(f));
        // A cut last frame discards the lines already gathered too.
        if (length > left) return {};
        lines.push_back(request_line(f, length));
        at += length;
    }
    return lines;
}

std::vector<std::string> replies(const unsigned char *bytes, size_t n)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Reads the first byte unchecked: the caller has already turned away empty input.
    if (bytes[0] == ACKNOWLEDGE) {
        lines.emplace_back("acknowledgement");
        at = 1;
    }
    if (at >= n) return lines;
    const unsigned char *f = bytes + at;
    const size_t left = n - at;
    // With the header itself cut, the full length is unknown, so the count is given against the
    // header's size.
    if (left < static_cast<size_t>(QDLP_LONG_HEADER) && f[0] == QDLP_LONG_FRAME) {
        lines.push_back(incomplete_line("reply", left, QDLP_LONG_HEADER));
        return lines;
    }
    // A refusal has a fixed length; the other kinds need two bytes to tell theirs. A lone byte
    // that is neither a refusal nor a long frame's start gets 0 and is shown as no known form.
    size_t length = f[0] == QDLP_REPLY_REFUSED ? REFUSED_LENGTH : (left >= 2 ? qdlp_reply_length(f) : 0);
    if (length == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "reply of no known form (%02X), %zu bytes", f[0], left);
        lines.emplace_back(line);
    } else if (length > left) {
        lines.push_back(incomplete_line("reply", left, length));
    } else {
        lines.push_back(reply_line(f, length));
        // Bytes beyond the one expected reply are counted, not decoded.
        if (length < left) {
            char line[64];
            std::snprintf(line, sizeof line, "%zu more bytes after the reply", left - length);
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace

std::vector<std::string> describe_service_frames(bool from_pc, const unsigned char *bytes, size_t n)
{
    if (n == 0) return {};
    return from_pc ? requests(bytes, n) : replies(bytes, n);
}
