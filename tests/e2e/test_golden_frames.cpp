// Every byte the PC sends in a whole upgrade, against the bytes recorded once
// from a known-good build (tests/fixtures/golden/): a change inside the
// program that alters what the radio hears (a frame split differently, a
// read of another length, a step in another order) shows here byte by byte.
//
// The new codeplug's header carries the date and time of the upgrade
// (0x228-0x22C, packed BCD), and the header's checksum covers them: in a write
// frame that covers them, those data bytes, the header's checksum and the
// frame's checksum are set to 00 before the comparison.
//
// The files are gzip-compressed text: "@<bits/s>" where the PC's line speed
// changes, then its bytes in hex, 64 a line (zcat shows them).
//
// MPT_RECORD_GOLDEN=1 writes the files from this build instead of comparing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/e2e/upgrade_frames.h"

namespace {

constexpr unsigned STAMP_FIRST = 0x228;
constexpr unsigned STAMP_END = 0x22D;  // one past the minute
constexpr unsigned CODEPLUG_HEADER = 0x200;  // its first byte: the length before its checksum
constexpr uint8_t LONG_FRAME = 0xFF;
constexpr uint8_t WRITE = 0x17;
constexpr size_t WRITE_ADDRESS_AT = 4;
constexpr size_t WRITE_DATA_AT = 7;
constexpr int EEPROM_CODE = 0;
constexpr size_t BYTES_PER_LINE = 64;
constexpr long CUT_FRAME = 40;  // inside the FLASH programming of the demo radio

std::string golden_path(const std::string &name)
{
    return std::string(MPT_SOURCE_DIR) + "/tests/fixtures/golden/" + name + ".frames.gz";
}

struct PcByte {
    uint8_t byte;
    long speed;
};

// The PC's bytes from transcript entry `from` on.
std::vector<PcByte> pc_bytes(const SimRadio &radio, size_t from)
{
    std::vector<PcByte> out;
    const std::vector<SimTranscriptEntry> t = radio.transcript();
    for (size_t i = from; i < t.size(); ++i)
        if (t[i].from_pc) out.push_back({t[i].byte, t[i].pc_line_speed});
    return out;
}

// Sets the header's date and time in the write frames to 00, and their checksums.
void mask_stamp(std::vector<PcByte> &bytes, const std::vector<Bytes> &frames)
{
    Bytes plain;
    for (const PcByte &b : bytes) plain.push_back(b.byte);
    const std::vector<long> ends = frame_end_bytes(plain, frames);
    ASSERT_EQ(frames.size(), ends.size()) << "the service frames are not in the PC's bytes";
    for (size_t k = 0; k < frames.size(); ++k) {
        const Bytes &f = frames[k];
        if (f.size() <= WRITE_DATA_AT || f[0] != LONG_FRAME || f[1] != WRITE) continue;
        if ((f[WRITE_ADDRESS_AT] >> 4) != EEPROM_CODE) continue;
        const unsigned first = (f[WRITE_ADDRESS_AT] & 0x0Fu) << 16 | f[WRITE_ADDRESS_AT + 1] << 8 | f[WRITE_ADDRESS_AT + 2];
        const size_t start = static_cast<size_t>(ends[k]) - f.size();
        const size_t data_count = f.size() - WRITE_DATA_AT - 1;
        const bool holds_header = first == CODEPLUG_HEADER;
        const unsigned header_checksum = holds_header ? CODEPLUG_HEADER + f[WRITE_DATA_AT] + 1u : 0;
        bool masked = false;
        for (size_t i = 0; i < data_count; ++i) {
            const unsigned address = first + static_cast<unsigned>(i);
            const bool stamp = address >= STAMP_FIRST && address < STAMP_END;
            if (!stamp && !(holds_header && address == header_checksum)) continue;
            bytes[start + WRITE_DATA_AT + i].byte = 0;
            masked = true;
        }
        if (masked) bytes[start + f.size() - 1].byte = 0;
    }
}

// "@speed" when the PC's line speed changes, then its bytes in hex lines.
std::string golden_text(const std::vector<PcByte> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    long speed = -1;
    size_t in_line = 0;
    for (const PcByte &b : bytes) {
        if (b.speed != speed) {
            if (in_line != 0) text += '\n';
            text += "@" + std::to_string(b.speed) + "\n";
            speed = b.speed;
            in_line = 0;
        }
        text += digits[b.byte >> 4];
        text += digits[b.byte & 0x0F];
        if (++in_line == BYTES_PER_LINE) {
            text += '\n';
            in_line = 0;
        }
    }
    if (in_line != 0) text += '\n';
    return text;
}

std::string read_text(const std::string &path)
{
    std::string text;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return text;
    char piece[65536];
    int got;
    while ((got = gzread(in, piece, sizeof piece)) > 0) text.append(piece, static_cast<size_t>(got));
    gzclose(in);
    return text;
}

bool write_text(const std::string &path, const std::string &text)
{
    gzFile out = gzopen(path.c_str(), "wb9");
    if (out == nullptr) return false;
    const bool written = gzwrite(out, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    return gzclose(out) == Z_OK && written;
}

// The first line where the two texts differ, for the failure message.
std::string first_difference(const std::string &expected, const std::string &actual)
{
    std::istringstream e(expected), a(actual);
    std::string el, al;
    for (long line = 1;; ++line) {
        const bool more_e = static_cast<bool>(std::getline(e, el));
        const bool more_a = static_cast<bool>(std::getline(a, al));
        if (!more_e && !more_a) return "no difference";
        if (el != al || more_e != more_a)
            return "line " + std::to_string(line) + "\n  recorded: " + (more_e ? el : "(end)") +
                   "\n  now:      " + (more_a ? al : "(end)");
    }
}

void compare_or_record(const std::string &name, const std::string &text)
{
    const std::string path = golden_path(name);
    const char *record = std::getenv("MPT_RECORD_GOLDEN");
    if (record != nullptr && std::string(record) == "1") {
        EXPECT_TRUE(write_text(path, text)) << "cannot write " << path;
        return;
    }
    const std::string recorded = read_text(path);
    ASSERT_FALSE(recorded.empty()) << path << " is missing";
    EXPECT_TRUE(recorded == text) << name << ": the PC's bytes differ from " << path << " at "
                                  << first_difference(recorded, text);
}

class GoldenUpgrade : public ::testing::TestWithParam<const char *> {};

TEST_P(GoldenUpgrade, SendsTheRecordedBytes)
{
    UpgradeBench bench(resume_radio_profile(GetParam()));
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const Attempt a = bench.attempt();
    ASSERT_EQ(0, a.code) << a.screen;
    EXPECT_EQ(0, bench.exit_program());
    std::vector<PcByte> bytes = pc_bytes(bench.radio, 0);
    mask_stamp(bytes, bench.radio.service_frames());
    if (::testing::Test::HasFatalFailure()) return;
    compare_or_record(GetParam(), golden_text(bytes));
}

INSTANTIATE_TEST_SUITE_P(Radios, GoldenUpgrade, ::testing::Values("demo", "rebuilt", "retested", "unconvertible"),
                         [](const auto &case_info) { return std::string(case_info.param); });

// The attempt after a power cut in the middle of FLASH programming: from
// its bootstrap on, it is the same every time.
TEST(GoldenResume, SendsTheRecordedBytesAfterAPowerCut)
{
    SimFaults faults;
    faults.power_cut_at_frame = CUT_FRAME;
    UpgradeBench bench(resume_radio_profile("demo"), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const Attempt cut = bench.attempt();
    ASSERT_NE(0, cut.code) << "the power cut never came\n" << cut.screen;
    const size_t transcript_at = bench.radio.transcript().size();
    const size_t frames_at = bench.radio.service_frames().size();
    const Attempt resumed = bench.attempt();
    ASSERT_EQ(0, resumed.code) << resumed.screen;
    EXPECT_EQ(0, bench.exit_program());
    std::vector<PcByte> bytes = pc_bytes(bench.radio, transcript_at);
    const std::vector<Bytes> all = bench.radio.service_frames();
    mask_stamp(bytes, std::vector<Bytes>(all.begin() + static_cast<long>(frames_at), all.end()));
    if (::testing::Test::HasFatalFailure()) return;
    compare_or_record("demo-resumed", golden_text(bytes));
}

}  // namespace
