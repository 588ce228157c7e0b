// The mkimage tool: a packed file that passes the start-up check, with a given
// image at its slot, and refusals that leave no output behind.
#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "screens/displays.h"
#include "tests/images/image_fixtures.h"

namespace {

// Runs the built mkimage as a separate program and judges it by exit status and output file. The
// first test passes its output through the start-up check and then compares single bytes at slot
// offset plus address. The second feeds it unusable arguments, then shows that a plain run with -o
// succeeds.
const std::string MKIMAGE = std::string(MPT_BINARY_DIR) + "/mkimage";

constexpr size_t EXTENSION_SLOT = 0x804;
constexpr size_t LOADER_SLOT = 0x4;
constexpr size_t MIRL_J_SLOT = 0x10804;

class MkImage : public ImageFilesTest {};

TEST_F(MkImage, WritesACheckedFileWithTheImagesAtTheirSlots)
{
    const Bytes extension = counting_bytes(64, 0x30);
    write_text("ext.srec", {SREC_HEADER, srec_data('1', 0x2000, extension), SREC_END_S1});
    // 0x3EF bytes fill VOSK_BTS exactly, from address 0 to 0x3EE.
    const Bytes loader = counting_bytes(0x3EF, 0x01);
    write_bytes("loader.bin", loader);
    ASSERT_EQ(run_program({MKIMAGE, "--pattern", "VOSK_EXT=ext.srec", "VOSK_BTS=loader.bin"}), 0);

    reset_display_state();
    TABLE_STRUCTURE table;
    EXPECT_EQ(table.check_image_file(), RESULT_OK);

    const Bytes packed = read_bytes("mpt_stg4.img");
    ASSERT_EQ(packed.size(), PACKED_SIZE);
    EXPECT_EQ(Bytes(packed.begin() + EXTENSION_SLOT + 0x2000, packed.begin() + EXTENSION_SLOT + 0x2040),
              extension);
    // The first address after the 64 given bytes, still inside the VOSK_EXT range, which runs to
    // 0x3141.
    EXPECT_EQ(packed[EXTENSION_SLOT + 0x2040], 0xFF) << "a given image is not patterned";
    EXPECT_EQ(Bytes(packed.begin() + LOADER_SLOT, packed.begin() + LOADER_SLOT + loader.size()), loader);
    // An image not given gets the pattern over its address range only.
    for (int32_t a : {0x0, 0x1234, 0x3FCD4})
        EXPECT_EQ(packed[MIRL_J_SLOT + static_cast<size_t>(a)], image_pattern_byte(3, a));
    // Makes sure the pattern differs here from the 0xFF fill; otherwise the comparison above would
    // prove little.
    EXPECT_NE(packed[MIRL_J_SLOT + 0x1234], 0xFF);
    EXPECT_EQ(packed[MIRL_J_SLOT + 0x3FCD5], 0xFF);
    EXPECT_EQ(packed[0x8804 + 0x1FF], 0xFF) << "below the default codeplug's range";
}

TEST_F(MkImage, RefusesBadInputAndLeavesNoOutput)
{
    // Eight bytes from 0x7FC reach 0x803, past the slot's last address 0x7FF. Likewise big.bin is
    // one byte longer than the 2048-byte slot, and the records of two_minds.srec disagree over
    // 0x14 to 0x17.
    write_text("high.srec", {srec_data('1', 0x7FC, counting_bytes(8)), SREC_END_S1});
    write_bytes("big.bin", Bytes(0x801, 0));
    write_text("two_minds.srec", {srec_data('1', 0x10, counting_bytes(8)), srec_data('1', 0x14, counting_bytes(8)),
                                  SREC_END_S1});
    write_text("joined.srec", {srec_data('1', 0x10, counting_bytes(8)) + srec_data('1', 0x18, counting_bytes(8)),
                               SREC_END_S1});
    const std::vector<std::vector<std::string>> refused = {
        {MKIMAGE, "NO_SUCH=big.bin"},
        {MKIMAGE, "USER_IMG=big.bin"},
        {MKIMAGE, "VOSK_BTS=high.srec"},
        {MKIMAGE, "VOSK_BTS=two_minds.srec"},
        {MKIMAGE, "VOSK_BTS=joined.srec"},
        {MKIMAGE, "VOSK_BTS=big.bin"},
        {MKIMAGE, "VOSK_BTS=absent.bin"},
        {MKIMAGE, "--bogus"},
        {MKIMAGE, "-o"},
    };
    for (const auto &args : refused) {
        SCOPED_TRACE(args.back());
        EXPECT_NE(run_program(args), 0);
        EXPECT_FALSE(file_exists("mpt_stg4.img"));
    }
    // Naming no image is allowed and still gives a file of full size.
    EXPECT_EQ(run_program({MKIMAGE, "-o", "out.img"}), 0);
    EXPECT_EQ(read_bytes("out.img").size(), PACKED_SIZE);
    EXPECT_FALSE(file_exists("mpt_stg4.img"));
}

}  // namespace
