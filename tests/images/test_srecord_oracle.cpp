// Converted images compared byte for byte with what srec_cat (Debian package
// srecord) makes of the same text, filled with 0xFF to the same size.
#include <gtest/gtest.h>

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

}  // namespace
