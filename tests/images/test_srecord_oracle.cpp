// Converted images compared byte for byte with what srec_cat (Debian package
// srecord) makes of the same text, filled with 0xFF to the same size.
#include <gtest/gtest.h>

#include <fstream>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "tests/images/image_fixtures.h"

namespace {

struct Block {
    char type;
    uint32_t address;
    size_t length;
};

// Text for the blocks, in the order given, in records of up to 32 data bytes of
// a deterministic pseudo-random content.
std::vector<std::string> srecord_text(const std::vector<Block> &blocks)
{
    uint32_t state = 12345;
    std::vector<std::string> lines{SREC_HEADER};
    bool s2 = false;
    for (const Block &b : blocks) {
        s2 = s2 || b.type == '2';
        for (size_t done = 0; done < b.length; done += 32) {
            Bytes data(std::min<size_t>(32, b.length - done));
            for (uint8_t &x : data) {
                state = state * 1103515245u + 12345u;
                x = static_cast<uint8_t>(state >> 16);
            }
            lines.push_back(srec_data(b.type, b.address + static_cast<uint32_t>(done), data));
        }
    }
    lines.push_back(s2 ? SREC_END_S2 : SREC_END_S1);
    return lines;
}

class SRecordOracle : public ImageFilesTest {
protected:
    void SetUp() override
    {
        srec_cat = find_on_path("srec_cat");
        if (srec_cat.empty())
            GTEST_SKIP() << "srec_cat not found (Debian package srecord): no oracle to compare with";
    }
    std::string srec_cat;
};

// Converts the text with the table (slot 5, forced); the temporary image's bytes.
int convert_text(const std::vector<std::string> &lines, Bytes &image, IMAGE_STRUCT &range)
{
    write_text("in.srec", lines);
    TABLE_STRUCTURE table;
    FILE *stream = nullptr;
    IMAGE_STRUCT *entry = nullptr;
    const int result = table.insert_table_entry(5, 1, "in.srec", stream, entry);
    if (entry != nullptr) {
        image = read_bytes(entry->file_name);
        range = *entry;
    }
    return result;
}

TEST_F(SRecordOracle, ConversionMatchesSrecCat)
{
    struct Case {
        const char *what;
        std::vector<Block> blocks;
        size_t size;
    };
    const Case cases[] = {
        {"S1 with gaps", {{'1', 0x0, 40}, {'1', 0x100, 16}, {'1', 0x1000, 100}}, 0x8000},
        {"S1 out of order", {{'1', 0x3000, 64}, {'1', 0x800, 48}, {'1', 0x2000, 7}, {'1', 0x10, 1}}, 0x8000},
        {"S2 application of 256 KB", {{'2', 0x0, 0x3FF14}}, 0x40000},
        {"S1 and S2 above 256 KB", {{'1', 0x200, 300}, {'2', 0x3FFF0, 40}, {'2', 0x12000, 64}}, 0x80000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_text("in.srec", srecord_text(c.blocks));
        TABLE_STRUCTURE table;
        FILE *stream = nullptr;
        IMAGE_STRUCT *entry = nullptr;
        ASSERT_EQ(table.insert_table_entry(5, 1, "in.srec", stream, entry), RESULT_OK);
        const Bytes ours = read_bytes(entry->file_name);
        ASSERT_EQ(ours.size(), c.size);

        ASSERT_EQ(run_program({srec_cat, "in.srec", "-fill", "0xFF", "0", std::to_string(c.size),
                               "-o", "oracle.bin", "-binary"}),
                  0);
        const Bytes oracle = read_bytes("oracle.bin");
        ASSERT_EQ(oracle.size(), ours.size());
        EXPECT_TRUE(ours == oracle) << "converted image differs from srec_cat's";
    }
}

// Records that overlap earlier ones. Where they repeat the bytes already given,
// srec_cat takes the file and its image is ours; where they contradict them,
// srec_cat refuses the file and so must we.
TEST_F(SRecordOracle, OverlappingRecordsAreJudgedAsSrecCatJudgesThem)
{
    const Bytes a = counting_bytes(32, 0x10);   // 0x7F0..0x80F: across the first step
    const Bytes b = counting_bytes(48, 0x40);   // 0x1000..0x102F
    auto part = [](const Bytes &bytes, size_t from, size_t n) {
        return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n));
    };
    Bytes changed = part(a, 8, 24);
    changed[2] ^= 0x01;  // 0x7FA, which the first record gave too
    Bytes erased = part(b, 0, 8);
    erased[3] = 0xFF;  // 0xFF is data too: it differs from what the first record gave
    struct Case {
        const char *what;
        std::vector<std::string> records;
        bool same_bytes;
        size_t size;
        int32_t start;
        int32_t end;
    };
    const Case cases[] = {
        // The second record starts below the end and runs past it; a third one
        // then grows the file: the padding must not go over the tail.
        {"tail past the end, then growth",
         {srec_data('1', 0x7F0, part(a, 0, 8)), srec_data('1', 0x7F4, part(a, 4, 28)), srec_data('1', 0x1000, b)},
         true, 0x8000, 0x7F0, 0x102F},
        {"tail past the end, last in the file",
         {srec_data('1', 0x7F0, part(a, 0, 12)), srec_data('1', 0x7F8, part(a, 8, 24))}, true, 0x8000, 0x7F0, 0x80F},
        {"the same record twice", {srec_data('1', 0x1000, b), srec_data('1', 0x1000, b)}, true, 0x8000, 0x1000, 0x102F},
        {"a record inside an earlier one, out of order",
         {srec_data('1', 0x1000, b), srec_data('1', 0x7F0, a), srec_data('1', 0x1010, part(b, 16, 8))},
         true, 0x8000, 0x7F0, 0x102F},
        {"S2 over S1", {srec_data('1', 0x1000, b), srec_data('2', 0x1008, part(b, 8, 40))}, true, 0x8000, 0x1000,
         0x102F},
        // A record without data gives no byte, and takes none away from the end.
        {"an empty record at the last byte", {srec_data('1', 0x1000, b), srec_data('1', 0x102F, {})}, true, 0x8000,
         0x1000, 0x102F},
        {"one byte contradicts at the tail",
         {srec_data('1', 0x7F0, part(a, 0, 12)), srec_data('1', 0x7F8, changed)}, false, 0, 0, 0},
        {"a contradicting 0xFF", {srec_data('1', 0x1000, b), srec_data('2', 0x1000, erased)}, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines{SREC_HEADER};
        lines.insert(lines.end(), c.records.begin(), c.records.end());
        lines.push_back(SREC_END_S1);
        Bytes ours;
        IMAGE_STRUCT range;
        const int result = convert_text(lines, ours, range);
        const int oracle_status = run_program({srec_cat, "in.srec", "-fill", "0xFF", "0",
                                               std::to_string(c.same_bytes ? c.size : 0x8000), "-o", "oracle.bin",
                                               "-binary"});
        if (!c.same_bytes) {
            EXPECT_NE(oracle_status, 0) << "srec_cat took a file whose records contradict";
            EXPECT_EQ(result, RESULT_BAD_RECORD);
            EXPECT_TRUE(temporary_images().empty());
            continue;
        }
        ASSERT_EQ(oracle_status, 0);
        ASSERT_EQ(result, RESULT_OK);
        EXPECT_EQ(ours.size(), c.size);
        EXPECT_TRUE(ours == read_bytes("oracle.bin")) << "converted image differs from srec_cat's";
        // Every byte a record gave lies inside the range that is sent.
        EXPECT_EQ(range.start_address, c.start);
        EXPECT_EQ(range.end_address, c.end);
    }
}

// Damaged files: a lost line end, a digit too many or too few, junk after a
// checksum. Whatever srec_cat refuses we refuse; what we take gives srec_cat's
// bytes. srec_cat also refuses blanks after a checksum, which we take (an
// editor leaves them, and they hide no record): for those the oracle is
// srec_cat's image of the same file without the blanks.
TEST_F(SRecordOracle, DamagedFilesAreJudgedAsSrecCatJudgesThem)
{
    const std::string a = srec_data('1', 0x100, counting_bytes(16, 0x10));
    const std::string b = srec_data('1', 0x110, counting_bytes(16, 0x20));
    const std::string c = srec_data('2', 0x1200, counting_bytes(8, 0x30));
    struct Case {
        const char *what;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"two records on one line", SREC_HEADER + "\n" + a + b + "\n" + c + "\n" + SREC_END_S1 + "\n", false},
        {"the header and a record on one line", SREC_HEADER + a + "\n" + b + "\n" + SREC_END_S1 + "\n", false},
        {"the last record and the end on one line", SREC_HEADER + "\n" + a + "\n" + b + SREC_END_S1 + "\n", false},
        {"one digit too many", SREC_HEADER + "\n" + a + "\n" + b + "F\n" + SREC_END_S1 + "\n", false},
        {"one digit too few", SREC_HEADER + "\n" + a.substr(0, 20) + a.substr(21) + "\n" + SREC_END_S1 + "\n",
         false},
        {"junk after a checksum", SREC_HEADER + "\n" + a + "xyz\n" + b + "\n" + SREC_END_S1 + "\n", false},
        {"junk after a blank", SREC_HEADER + "\n" + a + " ;comment\n" + SREC_END_S1 + "\n", false},
        {"lines parted by CR alone", SREC_HEADER + "\r" + a + "\r" + b + "\r" + SREC_END_S1 + "\r", false},
        {"a NUL after a checksum", SREC_HEADER + "\n" + a + std::string(1, '\0') + "\n" + SREC_END_S1 + "\n",
         false},
        {"CR LF line ends", SREC_HEADER + "\r\n" + a + "\r\n" + c + "\r\n" + SREC_END_S1 + "\r\n", true},
        {"blanks after the checksums",
         SREC_HEADER + " \n" + a + "\t\n" + b + "  \r\n" + c + " \t\r\r\n" + SREC_END_S1 + " \n", true},
        {"no line end after the end record", SREC_HEADER + "\n" + a + "\n" + b + "\n" + SREC_END_S1, true},
    };
    auto without_blanks = [](const std::string &text) {
        std::string out;
        for (char ch : text) {
            if (ch == '\n')
                while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r')) out.pop_back();
            out += ch;
        }
        return out;
    };
    auto write_raw = [](const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    auto oracle = [&](size_t size) {
        return run_program({srec_cat, "in.srec", "-fill", "0xFF", "0", std::to_string(size), "-o", "oracle.bin",
                            "-binary"});
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        write_raw("in.srec", k.text);
        TABLE_STRUCTURE table;
        FILE *stream = nullptr;
        IMAGE_STRUCT *entry = nullptr;
        const int result = table.insert_table_entry(5, 1, "in.srec", stream, entry);
        if (!k.taken) {
            EXPECT_NE(oracle(0x8000), 0) << "srec_cat took the file";
            EXPECT_EQ(result, RESULT_BAD_RECORD);
            EXPECT_TRUE(temporary_images().empty());
            continue;
        }
        ASSERT_EQ(result, RESULT_OK);
        const Bytes ours = read_bytes(entry->file_name);
        write_raw("in.srec", without_blanks(k.text));
        ASSERT_EQ(oracle(ours.size()), 0);
        EXPECT_TRUE(ours == read_bytes("oracle.bin")) << "converted image differs from srec_cat's";
    }
}

}  // namespace
