/*
 * Turns the bytes sent in one direction into a list of text lines, each paired with the count of
 * bytes it covers. Requests are walked frame after frame, and one byte that fits no frame empties
 * the whole list. Replies are read as an optional acknowledgement, then one reply, with cut-short,
 * unknown and surplus bytes given lines of their own. A list that is not empty therefore has
 * lengths that add up to the input's size. Nothing is kept between calls.
 */
#include "radio/trace_frames.h"

#include <cstdio>
#include <string>

#include "radio/qdlp_frames.h"

namespace {

constexpr unsigned char ACKNOWLEDGE = 0x50;
constexpr unsigned char WRITE_OPERATION = 0x17;
constexpr unsigned char WRITE_FAILED = 0x85;
constexpr size_t REFUSED_LENGTH = 3;
constexpr size_t SMALLEST_REQUEST = 3;  // two bytes of raw text and the checksum
constexpr unsigned char MARK_MASK = 0xF0;
constexpr unsigned long EXTERNAL_EEPROM_START = 0x0200;  // below it, on memory code 0: the internal EEPROM

// The radio's memories by their code on the wire, as mptcmd's command strings
// name them (their memory field).
const char *memory_words(unsigned code, unsigned long address)
{
    // Code 0 covers both EEPROMs, so the address decides: 0x01FF is internal, 0x0200 external. An
    // unlisted code gives nullptr, and memory_at then prints the bare number.
    switch (code) {
    case 0: return address < EXTERNAL_EEPROM_START ? "03 internal EEPROM" : "02 external EEPROM";
    case 4: return "05 FLASH";
    case 5: return "06";
    case 8: return "00 RAM";
    default: return nullptr;
    }
}

// "memory 03 internal EEPROM address 0x000": the address as the command strings give it.
std::string memory_at(const unsigned char *a)
{
    // Needs three readable bytes: the code in the top four bits, then a 20-bit address, high byte
    // first. For example 41 00 00 gives code 4 and address 0x10000, shown as "memory 05 FLASH
    // address 0x10000".
    const unsigned code = a[0] >> 4;
    const unsigned long address = ((a[0] & 0x0Ful) << 16) | (static_cast<unsigned long>(a[1]) << 8) | a[2];
    char text[80];
    if (const char *words = memory_words(code, address))
        std::snprintf(text, sizeof text, "memory %s address 0x%03lX", words, address);
    else
        std::snprintf(text, sizeof text, "memory code %u address 0x%05lX", code, address);
    return text;
}

const char *checksum_words(const unsigned char *frame, size_t length)
{
    return qdlp_checksum_ok(frame, length) ? "checksum ok" : "checksum bad";
}

// What the raw requests that the upgrade sends do.
const char *raw_words(const unsigned char *f, size_t length)
{
    // The length is tested first, so f[2] is read only in a four-byte frame. The texts start with
    // a space because request_line joins them straight to the length.
    if (length == 3 && f[0] == 0xF1 && f[1] == 0x19) return " (start the loader extension)";
    if (length == 4 && f[0] == 0xF2 && f[1] == 0x15 && f[2] == 0x40) return " (erase FLASH)";
    return "";
}

std::string request_line(const unsigned char *f, size_t length)
{
    char line[160];
    if (f[0] == QDLP_READ_REQUEST && length == QDLP_READ_REQUEST_LENGTH) {
        std::snprintf(line, sizeof line, "read %s length %u, %s", memory_at(f + 3).c_str(), f[2],
                      checksum_words(f, length));
    } else if (f[0] == QDLP_LONG_FRAME && f[1] == WRITE_OPERATION && length > QDLP_ADDRESSED_HEADER) {
        // The count leaves out the header and the checksum byte; the length test above keeps this
        // subtraction from wrapping below zero.
        std::snprintf(line, sizeof line, "write %s length %zu, %s", memory_at(f + 4).c_str(),
                      length - QDLP_ADDRESSED_HEADER - 1, checksum_words(f, length));
    } else {
        std::snprintf(line, sizeof line, "raw %02X%02X length %zu%s, %s", f[0], f[1], length, raw_words(f, length),
                      checksum_words(f, length));
    }
    return line;
}

std::string reply_line(const unsigned char *f, size_t length)
{
    char line[160];
    // A refusal is tested first, so its second byte is never taken for the write-failed code.
    // Callers must supply at least two bytes.
    if (f[0] == QDLP_REPLY_REFUSED) {
        std::snprintf(line, sizeof line, "refused length %zu, %s", length, checksum_words(f, length));
    } else if (f[1] == WRITE_FAILED) {
        std::snprintf(line, sizeof line, "write failed (85) length %zu", length);
    } else if (f[0] == QDLP_LONG_FRAME && length > QDLP_ADDRESSED_HEADER) {
        std::snprintf(line, sizeof line, "reply %02X %s length %zu, %s", f[1], memory_at(f + 4).c_str(),
                      length - QDLP_ADDRESSED_HEADER - 1, checksum_words(f, length));
    } else {
        // Here the length is that of the whole frame, while an addressed reply counts only its
        // data.
        std::snprintf(line, sizeof line, "status %02X length %zu, %s", f[0], length, checksum_words(f, length));
    }
    return line;
}

TraceFrame incomplete(size_t got, size_t length)
{
    char line[96];
    std::snprintf(line, sizeof line, "incomplete reply: %zu of %zu bytes", got, length);
    return {got, line};
}

// Frames back to back; none at all when a byte belongs to no whole frame.
std::vector<TraceFrame> requests(const unsigned char *bytes, size_t n)
{
    std::vector<TraceFrame> frames;
    if (n < SMALLEST_REQUEST) return frames;
    for (size_t at = 0; at < n;) {
        const unsigned char *f = bytes + at;
        const size_t left = n - at;
        // The PC writes every request whole: bytes that do not make whole
        // frames are the bootstrap's, which has none.
        if ((f[0] & MARK_MASK) != QDLP_FRAME_MARK) return {};
        // qdlp_frame_length is given no size, so a long frame's header must be complete before the
        // call.
        if (f[0] == QDLP_LONG_FRAME && left < static_cast<size_t>(QDLP_LONG_HEADER)) return {};
        const size_t length = static_cast<size_t>(qdlp_frame_length(f));
        // A length under 2 would leave request_line without its second byte, and a length of 0
        // would keep the loop from advancing. Returning an empty list also drops the frames
        // already described.
        if (length < 2 || length > left) return {};
        frames.push_back({length, request_line(f, length)});
        at += length;
    }
    return frames;
}

std::vector<TraceFrame> replies(const unsigned char *bytes, size_t n)
{
    std::vector<TraceFrame> frames;
    size_t at = 0;
    // Reading the first byte relies on the caller having turned away empty input.
    if (bytes[0] == ACKNOWLEDGE) {
        frames.push_back({1, "acknowledgement"});
        at = 1;
    }
    if (at >= n) return frames;
    const unsigned char *f = bytes + at;
    const size_t left = n - at;
    if (left < static_cast<size_t>(QDLP_LONG_HEADER) && f[0] == QDLP_LONG_FRAME) {
        // With the header cut short the full length is unknown, so the line gives the header's
        // size as the expected count.
        frames.push_back(incomplete(left, QDLP_LONG_HEADER));
        return frames;
    }
    // A refusal has a fixed length; other replies need two bytes before their length is looked up.
    // Zero stands for an unknown form, which includes a lone byte that is no refusal.
    const size_t length = f[0] == QDLP_REPLY_REFUSED ? REFUSED_LENGTH : (left >= 2 ? qdlp_reply_length(f) : 0);
    if (length == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "reply of no known form (%02X), %zu bytes", f[0], left);
        frames.push_back({left, line});
    } else if (length > left) {
        frames.push_back(incomplete(left, length));
    } else {
        frames.push_back({length, reply_line(f, length)});
        // With 8 bytes left and a reply of 6, the reply's entry covers 6 and a second entry covers
        // the other 2.
        if (length < left) {
            char line[64];
            std::snprintf(line, sizeof line, "%zu more bytes after the reply", left - length);
            frames.push_back({left - length, line});
        }
    }
    return frames;
}

}  // namespace

std::vector<TraceFrame> describe_service_frames(bool from_pc, const unsigned char *bytes, size_t n)
{
    if (n == 0) return {};
    return from_pc ? requests(bytes, n) : replies(bytes, n);
}
