// The image list against the packed file's layout: every row's numbers, slots
// that follow one another without gap up to the final byte, images inside
// their slots, unique names, USER_IMG last and empty.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "images/fileinfo.h"
#include "images/packed_image.h"

namespace {

// Holds the image list to a second table written out by hand, then tests the look-up by name. The
// first test walks image_file_list and EXPECTED with one index, so both must keep the same order;
// the last row, USER_IMG, has no counterpart and is checked apart. The other tests ask
// is_filename_an_image_struct for exact names, and for USER_IMG while nested UserImageBinding
// objects come and go.
struct ExpectedRow {
    const char *name;
    int32_t offset, start, end, image_length, slot_length;
};

// The image length is end - start + 1: for VOSK_EXT 0x3141 - 0x2000 + 1 = 4418. The slot length is
// the distance to the next offset: 0x804 - 0x4 = 2048.
const ExpectedRow EXPECTED[] = {
    {"VOSK_BTS", 0x4, 0x0, 0x3EE, 1007, 2048},
    {"VOSK_EXT", 0x804, 0x2000, 0x3141, 4418, 32768},
    {"DEFAULT_EXT_CP", 0x8804, 0x200, 0xC7E, 2687, 32768},
    {"MIRL_J", 0x10804, 0x0, 0x3FCD4, 261333, 262144},
    {"MIRL_I", 0x50804, 0x0, 0x3FCD4, 261333, 262144},
    {"MIRL_C", 0x90804, 0x0, 0x3FDE7, 261608, 262144},
    {"VOSK_E", 0xD0804, 0x0, 0x3FE00, 261633, 262144},
    {"VOSK_C", 0x110804, 0x0, 0x3FF13, 261908, 262144},
    {"VOSK_E_CEN", 0x150804, 0x0, 0x3FE00, 261633, 262144},
    {"VOSK_C_CEN", 0x190804, 0x0, 0x3FF13, 261908, 262144},
};
// The last slot ends right before this byte: 0x190804 + 262144 = 1902596. The file size is one
// more.
constexpr int32_t FINAL_BYTE_OFFSET = 1902596;

TEST(ImageList, RowsDescribeThePackedFile)
{
    std::set<std::string> names;
    // EXPECTED needs exactly one row fewer than IMAGE_LIST_ROWS, since i indexes both.
    for (int i = 0; i < IMAGE_LIST_ROWS - 1; ++i) {
        SCOPED_TRACE(EXPECTED[i].name);
        const IMAGE_STRUCT &row = *image_file_list[i];
        const ExpectedRow &want = EXPECTED[i];
        EXPECT_EQ(row.image_name, want.name);
        EXPECT_EQ(row.file_name, "mpt_stg4.img");
        EXPECT_EQ(row.handle, 0);
        EXPECT_EQ(row.file_size, 1902597);
        EXPECT_EQ(row.file_time, 921507246);
        EXPECT_EQ(row.file_offset, want.offset);
        EXPECT_EQ(row.start_address, want.start);
        EXPECT_EQ(row.end_address, want.end);
        EXPECT_EQ(row.end_address - row.start_address + 1, want.image_length);
        // Addresses count from the start of the slot, not of the image, so the end address itself
        // must stay below the slot length.
        EXPECT_LT(row.end_address, want.slot_length);
        const int32_t next = i + 1 < IMAGE_LIST_ROWS - 1 ? EXPECTED[i + 1].offset : FINAL_BYTE_OFFSET;
        EXPECT_EQ(next - want.offset, want.slot_length);
        EXPECT_EQ(packed_slot_length(i), want.slot_length);
        EXPECT_TRUE(names.insert(row.image_name).second) << "duplicate name";
    }
    EXPECT_EQ(EXPECTED[0].offset, 4) << "the stamp comes first";

    const IMAGE_STRUCT &last = *image_file_list[IMAGE_LIST_ROWS - 1];
    EXPECT_EQ(last.image_name, "USER_IMG");
    EXPECT_TRUE(last.file_name.empty());
    EXPECT_EQ(last.file_offset, 0);
    EXPECT_EQ(last.file_size, 0);
    EXPECT_EQ(last.file_time, 0);
    EXPECT_EQ(last.start_address, 0);
    EXPECT_EQ(last.end_address, 0);
    EXPECT_EQ(packed_slot_length(IMAGE_LIST_ROWS - 1), 0);
}

TEST(ImageList, NamesAreLookedUpExactly)
{
    // Pointers are compared: the look-up must hand out the list's own row, not an equal copy.
    EXPECT_EQ(is_filename_an_image_struct("VOSK_BTS"), image_file_list[0]);
    EXPECT_EQ(is_filename_an_image_struct("VOSK_C_CEN"), image_file_list[9]);
    EXPECT_EQ(is_filename_an_image_struct("USER_IMG"), image_file_list[IMAGE_LIST_ROWS - 1]);
    for (const char *other : {"vosk_bts", "VOSK_BT", "VOSK_BTS ", "", "MIRL"})
        EXPECT_EQ(is_filename_an_image_struct(other), nullptr) << '"' << other << '"';
}

TEST(ImageList, UserImageStandsForTheBoundImageWhileTheBindingLasts)
{
    const IMAGE_STRUCT *unbound = is_filename_an_image_struct("USER_IMG");
    IMAGE_STRUCT transfer;
    transfer.image_name = "anything";  // the binding names it USER_IMG
    transfer.file_name = "new_ext.img";
    // Offset plus start address is 0, so address 0x200 falls on the first byte of the file.
    transfer.file_offset = -0x200;
    transfer.start_address = 0x200;
    transfer.end_address = 0xDB7;
    {
        const UserImageBinding outer(transfer);
        const IMAGE_STRUCT *bound = is_filename_an_image_struct("USER_IMG");
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->image_name, "USER_IMG");
        EXPECT_EQ(bound, &transfer);
        EXPECT_EQ(bound->file_name, "new_ext.img");
        EXPECT_EQ(bound->end_address, 0xDB7);
        {
            // Only the file name differs, so it tells which binding is in force.
            IMAGE_STRUCT other = transfer;
            other.file_name = "other.bin";
            const UserImageBinding inner(other);
            EXPECT_EQ(is_filename_an_image_struct("USER_IMG")->file_name, "other.bin");
        }
        EXPECT_EQ(is_filename_an_image_struct("USER_IMG"), bound) << "the outer binding counts again";
        // The binding refers to transfer and takes no copy, so transfer has to outlive it.
        transfer.end_address = 0x7FF;
        EXPECT_EQ(is_filename_an_image_struct("USER_IMG")->end_address, 0x7FF) << "the holder's image, as it is now";
    }
    EXPECT_EQ(is_filename_an_image_struct("USER_IMG"), unbound);
    EXPECT_TRUE(unbound->file_name.empty());
}

}  // namespace
