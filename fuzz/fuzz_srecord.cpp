// The S-record conversion of the image table, on arbitrary text or on records
// made from the input with right checksums, now and then with blanks, a lost
// line end or junk after one (so that overlaps, gaps, growth, refusals and
// the free-space limit are reached). Meaning: the result is the one the rules
// give (a reference model below, over the same lines); a converted image holds
// every byte a data record gave at its address and 0xFF elsewhere, in a file
// of the slot steps, with start and end the lowest and highest byte given; a
// refused file leaves no temporary image and no entry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "fuzz/fuzz_support.h"
#include "images/fileinfo.h"
#include "images/srecord.h"
#include "platform/files.h"
#include "tests/support/srecord_text.h"

namespace {

constexpr int SLOT = 5;
constexpr int64_t FREE_SPACE = 1 << 20;   // keeps the images small: 78 above 768 KB
constexpr int LINE_BUFFER = 512;          // as the conversion reads its lines
constexpr int32_t NO_DATA_START = 0x7FFFFFFF;

int64_t fixed_free_space() { return FREE_SPACE; }

int64_t next_step(int64_t size)
{
    if (size == 0) return 0x800;
    if (size == 0x800) return 0x8000;
    if (size == 0x8000) return 0x40000;
    return size + 0x40000;
}

// A line as the conversion reads it: up to LINE_BUFFER - 1 characters, to
// and with the LF; NULs are characters of the line.
size_t read_line(FILE *in, char *line)
{
    size_t n = 0;
    int c;
    while (n + 1 < LINE_BUFFER && (c = std::fgetc(in)) != EOF) {
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return n;
}

// Whether the line holds nothing but blanks (space, tab, CR) from position on.
bool ends_after(const char *line, size_t length, size_t position)
{
    for (size_t i = position; i < length && line[i] != '\n'; ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
    return position <= length;
}

// What the rules make of the lines.
struct Expected {
    int result = RESULT_OK;
    int32_t start = NO_DATA_START;
    int32_t end = 0;
    int64_t size = 0;
    std::map<uint32_t, uint8_t> given;
};

Expected model(const char *path)
{
    Expected e;
    FILE *in = std::fopen(path, "r");
    if (in == nullptr) {
        e.result = RESULT_TEXT_IMAGE_UNREADABLE;
        return e;
    }
    char line[LINE_BUFFER];
    SRecord r;
    size_t length;
    while ((length = read_line(in, line)) > 0) {
        int decoded = decode_srecord(line, length, r);
        // Nothing but blanks may follow a record: the next record of a lost
        // line end, a stray digit or junk would otherwise go unread.
        if (decoded == RESULT_OK && !ends_after(line, length, 4 + 2 * static_cast<size_t>(r.count)))
            decoded = RESULT_BAD_RECORD;
        if (decoded != RESULT_OK) {
            e.result = decoded;
            break;
        }
        if (r.kind == SRecordKind::Header) continue;
        if (r.kind == SRecordKind::End) break;
        if (r.data_length == 0) {
            if (!r.checksum_ok) {
                e.result = RESULT_BAD_RECORD;
                break;
            }
            continue;
        }
        if (r.address < e.start) e.start = r.address;
        if (r.last_address() > e.end) e.end = r.last_address();
        bool full = false;
        while (e.size <= e.end && !full) {
            e.size = next_step(e.size);
            full = e.size >= FREE_SPACE;
        }
        if (full) {
            e.result = RESULT_DISK_FULL;
            break;
        }
        if (!r.checksum_ok) {
            e.result = RESULT_BAD_RECORD;
            break;
        }
        bool contradicts = false;
        for (int i = 0; i < r.data_length && !contradicts; ++i) {
            const uint32_t a = static_cast<uint32_t>(r.address + i);
            auto [at, inserted] = e.given.emplace(a, r.data[i]);
            contradicts = !inserted && at->second != r.data[i];
        }
        if (contradicts) {
            e.result = RESULT_BAD_RECORD;
            break;
        }
    }
    std::fclose(in);
    return e;
}

// ---- Making S-record text from the input ----

uint8_t usual_byte(uint32_t address) { return static_cast<uint8_t>(address * 31 + (address >> 8) + 7); }

// What follows a record's checksum: mostly the line end; now and then blanks
// before it, or a lost line end, a stray digit or junk, which refuse the file.
std::string record_end(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 31)) {
    case 0: return "";
    case 1: return " \t\r\n";
    case 2: return "\r\n";
    case 3: return "7\n";
    case 4: return " ;\n";
    default: return "\n";
    }
}

std::string record_line(char type, uint32_t address, const std::vector<uint8_t> &data, bool spoil,
                        const std::string &end)
{
    std::string line = srec_data(type, address, data);
    if (spoil) {
        // The checksum one off: the last pair of digits.
        const unsigned checksum = static_cast<unsigned>(std::stoul(line.substr(line.size() - 2), nullptr, 16));
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", (checksum + 1) & 0xFF);
        line.replace(line.size() - 2, 2, pair);
    }
    return line + end;
}

std::string records_from(FuzzedDataProvider &in)
{
    std::string text = "S00600004844521B\n";
    std::vector<std::string> lines;
    for (int n = 0; n < 64 && in.remaining_bytes() > 0; ++n) {
        const int kind = in.ConsumeIntegralInRange<int>(0, 9);
        if (kind <= 5) {
            const char type = kind <= 2 ? '1' : '2';
            uint32_t address;
            if (in.ConsumeBool()) address = in.ConsumeIntegralInRange<uint32_t>(0, 0x2FFF);
            else address = in.ConsumeIntegralInRange<uint32_t>(0, type == '1' ? 0xFFFF : 0xFFFFFF);
            std::vector<uint8_t> data(in.ConsumeIntegralInRange<size_t>(0, 40));
            const bool vary = in.ConsumeIntegralInRange<int>(0, 7) == 0;
            const uint8_t mask = vary ? in.ConsumeIntegral<uint8_t>() : 0;
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(usual_byte(address + static_cast<uint32_t>(i)) ^ mask);
            const bool spoil = in.ConsumeIntegralInRange<int>(0, 31) == 0;
            lines.push_back(record_line(type, address, data, spoil, record_end(in)));
        } else if (kind == 6 && !lines.empty()) {
            lines.push_back(lines[in.ConsumeIntegralInRange<size_t>(0, lines.size() - 1)]);
        } else if (kind == 7) {
            lines.push_back(in.ConsumeRandomLengthString(80) + "\n");
        } else if (kind == 8) {
            lines.push_back("S9030000FC\n");
        }
    }
    for (const std::string &l : lines) text += l;
    return text + "S804000000FB\n";
}

bool write_text(const char *path, const std::string &text)
{
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok;
}

std::vector<uint8_t> read_all(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    return bytes;
}

void check_image(const Expected &e, const IMAGE_STRUCT &entry)
{
    FUZZ_CHECK(entry.start_address == e.start);
    FUZZ_CHECK(entry.end_address == e.end);
    FUZZ_CHECK(entry.handle == 0);
    const std::vector<uint8_t> image = read_all(entry.file_name);
    FUZZ_CHECK(static_cast<int64_t>(image.size()) == e.size);
    auto given = e.given.begin();
    for (size_t a = 0; a < image.size(); ++a) {
        if (given != e.given.end() && given->first == a) {
            FUZZ_CHECK(image[a] == given->second);
            ++given;
        } else {
            FUZZ_CHECK(image[a] == 0xFF);
        }
    }
    FUZZ_CHECK(given == e.given.end());  // every given byte lies inside the image
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InScratchDirectory scratch;
    set_free_space_source(fixed_free_space);
    FuzzedDataProvider in(data, size);
    const std::string text = in.ConsumeBool() ? in.ConsumeRemainingBytesAsString() : records_from(in);
    if (!write_text("in.srec", text)) return 0;

    const Expected expected = model("in.srec");
    {
        TABLE_STRUCTURE table;
        FILE *stream = nullptr;
        IMAGE_STRUCT *entry = nullptr;
        const int result = table.insert_table_entry(SLOT, 1, "in.srec", stream, entry);
        FUZZ_CHECK(result == expected.result);
        FUZZ_CHECK(stream == nullptr);
        if (result == RESULT_OK) {
            FUZZ_CHECK(entry != nullptr && entry == table.entry[SLOT].get());
            check_image(expected, *entry);
        } else {
            FUZZ_CHECK(entry == nullptr && !table.entry[SLOT]);
            FUZZ_CHECK(temporary_images_here() == 0);
        }
    }
    FUZZ_CHECK(temporary_images_here() == 0);  // the table erased its image
    return 0;
}
