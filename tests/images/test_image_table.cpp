// The image table: list names, converting a text image once and again when its
// file changes, and erasing temporary images on replacement, failure and exit.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "tests/images/image_fixtures.h"

namespace {

// Puts images into the slots of a TABLE_STRUCTURE and watches the table, the temporary files on
// disk and the number of open descriptors. A name from the image list gives the slot a copy of
// that row; another name is read as a text file and converted into a temporary image, whose name
// is then in the entry's file_name. The temporary image belongs to its slot and must go when the
// slot is refilled, deleted or fails to fill, or when the table is destroyed.
constexpr int LOADER_SLOT = 1;
constexpr int APPLICATION_SLOT = 5;

class ImageTable : public ImageFilesTest {
public:
    // The outcome goes into the fixture's entry and stream, so a test that needs the former
    // temporary name copies it before inserting again.
    int insert(int slot, const std::string &name, int force = 0)
    {
        return table.insert_table_entry(slot, force, name, stream, entry);
    }
    // All data goes into one S1 record, whose count byte leaves room for at most 252 data bytes.
    void write_image(const std::string &path, const Bytes &data)
    {
        write_text(path, {SREC_HEADER, srec_data('1', 0x100, data), SREC_END_S1});
    }
    // Setting the time outright keeps the tests independent of the clock. A failed ASSERT leaves
    // only this helper; the calling test runs on.
    void set_time(const std::string &path, time_t seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    TABLE_STRUCTURE table;
    FILE *stream = nullptr;
    // Points to the object the slot owns, so it is no longer valid once that slot is refilled or
    // deleted.
    IMAGE_STRUCT *entry = nullptr;
};

TEST_F(ImageTable, ListNameIsCopiedWithoutConversion)
{
    write_bytes("mpt_stg4.img", valid_packed_bytes());
    const int before = open_descriptors();
    ASSERT_EQ(insert(LOADER_SLOT, "VOSK_BTS"), RESULT_OK);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, table.entry[LOADER_SLOT].get());
    EXPECT_NE(entry, image_file_list[0]) << "the slot holds a copy";
    EXPECT_EQ(entry->image_name, "VOSK_BTS");
    EXPECT_EQ(entry->file_name, "mpt_stg4.img");
    EXPECT_EQ(entry->file_offset, 4);
    EXPECT_EQ(entry->start_address, 0);
    EXPECT_EQ(entry->end_address, 0x3EE);
    EXPECT_EQ(entry->handle, 0);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(temporary_images().empty());
    EXPECT_EQ(stream, nullptr);
}

TEST_F(ImageTable, ListNameWithoutItsFileLeavesTheSlotEmpty)
{
    // Two ways to have no file: VOSK_BTS names a packed file this test never writes, and USER_IMG
    // has no binding in force.
    for (const char *name : {"VOSK_BTS", "USER_IMG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(insert(LOADER_SLOT, name), RESULT_IMAGE_NOT_PRESENT);
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(table.entry[LOADER_SLOT], nullptr);
    }
    EXPECT_TRUE(temporary_images().empty());
}

TEST_F(ImageTable, TextImageIsConvertedOnceWhileItStaysTheSame)
{
    write_image("app.s19", counting_bytes(16));
    const int before = open_descriptors();
    ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19"), RESULT_OK);
    ASSERT_NE(entry, nullptr);
    const std::string first = entry->file_name;
    EXPECT_TRUE(is_leftover_temporary_name(first.c_str())) << first << " escapes the start-up clean-up";
    EXPECT_EQ(entry->handle, 0);
    EXPECT_EQ(entry->file_offset, 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(open_descriptors(), before);

    // Overwrite the temporary image: a second conversion would restore it.
    write_bytes(first, Bytes{1, 2, 3});
    ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19"), RESULT_OK);
    EXPECT_EQ(entry->file_name, first);
    // The three marker bytes are the proof; an unchanged name alone would not show that nothing
    // was rewritten.
    EXPECT_EQ(read_bytes(first), (Bytes{1, 2, 3}));
    EXPECT_EQ(temporary_images().size(), 1u);
}

TEST_F(ImageTable, ChangedOrForcedTextImageIsConvertedAgain)
{
    struct Case {
        const char *what;
        // A lambda without captures converts to this pointer type, so the fixture comes in as an
        // argument and its helpers have to be public.
        void (*change)(ImageTable &);
        int force;
    };
    // Each case varies one thing. The first moves the time from 900000000 to 1000000000 at equal
    // size; the second writes 20 bytes instead of 16 and puts the time back, so only the size
    // differs; the third leaves the file alone and relies on force.
    const Case cases[] = {
        {"touched", [](ImageTable &t) { t.set_time("app.s19", 1000000000); }, 0},
        {"size changed",
         [](ImageTable &t) {
             t.write_image("app.s19", counting_bytes(20));
             t.set_time("app.s19", 900000000);
         },
         0},
        {"forced", [](ImageTable &) {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_image("app.s19", counting_bytes(16));
        set_time("app.s19", 900000000);
        // From the second case on, the slot still holds the previous case's image. This insert
        // replaces it, which is why the count below stays at 1.
        ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19"), RESULT_OK);
        const std::string old_name = entry->file_name;
        c.change(*this);
        ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19", c.force), RESULT_OK);
        // With the next check this also shows that the new temporary image has a different name
        // from the old one.
        EXPECT_FALSE(file_exists(old_name)) << "old temporary image left behind";
        ASSERT_TRUE(file_exists(entry->file_name));
        EXPECT_EQ(temporary_images().size(), 1u);
        FileStatus status;
        ASSERT_TRUE(file_status("app.s19", status));
        // Size and time are those of the text file, not of the temporary image that file_name
        // points to.
        EXPECT_EQ(entry->file_size, status.size);
        EXPECT_EQ(entry->file_time, status.modification_time);
    }
}

TEST_F(ImageTable, SameFileComparesNamesIgnoringCase)
{
    write_image("app.s19", counting_bytes(16));
    write_image("other.s19", counting_bytes(16));
    ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19"), RESULT_OK);
    EXPECT_EQ(table.is_file_the_same(APPLICATION_SLOT, "app.s19"), 1);
    // As a DOS name would have been stored: in other letters.
    table.entry[APPLICATION_SLOT]->image_name = "APP.S19";
    EXPECT_EQ(table.is_file_the_same(APPLICATION_SLOT, "app.s19"), 1);
    // Both files have the same size, and now the same time, so only the name can tell them apart.
    set_time("other.s19", static_cast<time_t>(table.entry[APPLICATION_SLOT]->file_time));
    EXPECT_EQ(table.is_file_the_same(APPLICATION_SLOT, "other.s19"), 0);
    EXPECT_EQ(table.is_file_the_same(APPLICATION_SLOT, "missing.s19"), 0);
    EXPECT_EQ(table.is_file_the_same(LOADER_SLOT, "app.s19"), 0) << "empty slot";
}

TEST_F(ImageTable, FailedConversionErasesOldAndNewTemporaryImages)
{
    write_image("app.s19", counting_bytes(16));
    ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19"), RESULT_OK);
    std::string bad = srec_data('1', 0x200, counting_bytes(8));
    // The record's last character is the low digit of its checksum; flipping a bit there leaves
    // the data intact but the sum wrong. A good record stands before it, so the failure comes part
    // way through the file.
    bad[bad.size() - 1] ^= 1;  // checksum
    write_text("bad.s19", {SREC_HEADER, srec_data('1', 0x100, counting_bytes(8)), bad, SREC_END_S1});
    const int before = open_descriptors();
    EXPECT_EQ(insert(APPLICATION_SLOT, "bad.s19"), RESULT_BAD_RECORD);
    EXPECT_EQ(entry, nullptr);
    // The earlier app.s19 image is not kept as a fallback: a failed insert leaves the slot empty.
    EXPECT_EQ(table.entry[APPLICATION_SLOT], nullptr);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(temporary_images().empty());
}

TEST_F(ImageTable, MissingTextImageIsUnreadable)
{
    // A missing text file has its own result, unlike a list name whose packed file is missing.
    EXPECT_EQ(insert(APPLICATION_SLOT, "absent.s19"), RESULT_TEXT_IMAGE_UNREADABLE);
    EXPECT_EQ(entry, nullptr);
    EXPECT_TRUE(temporary_images().empty());
    // A list name in other letters is taken for a file name.
    EXPECT_EQ(insert(LOADER_SLOT, "vosk_bts"), RESULT_TEXT_IMAGE_UNREADABLE);
}

TEST_F(ImageTable, TemporaryImagesAreErasedWithTheTable)
{
    write_image("app.s19", counting_bytes(16));
    write_image("ext.s19", counting_bytes(16));
    {
        // The inner scope runs the table's destructor before the final check; the fixture's own
        // table stays unused.
        TABLE_STRUCTURE local;
        FILE *s = nullptr;
        IMAGE_STRUCT *e = nullptr;
        ASSERT_EQ(local.insert_table_entry(0, 0, "ext.s19", s, e), RESULT_OK);
        ASSERT_EQ(local.insert_table_entry(APPLICATION_SLOT, 0, "app.s19", s, e), RESULT_OK);
        EXPECT_EQ(temporary_images().size(), 2u);
    }
    EXPECT_TRUE(temporary_images().empty());
}

TEST_F(ImageTable, DeletingReportsATemporaryImageThatCannotBeRemoved)
{
    write_image("app.s19", counting_bytes(16));
    ASSERT_EQ(insert(APPLICATION_SLOT, "app.s19"), RESULT_OK);
    // Removing the file behind the table's back makes its own removal fail. The slot is cleared
    // all the same, so the second delete finds it empty and succeeds.
    ASSERT_EQ(remove_file(entry->file_name.c_str()), 0);
    EXPECT_EQ(table.delete_table_entry(APPLICATION_SLOT), RESULT_ERASE_FAILED);
    EXPECT_EQ(table.entry[APPLICATION_SLOT], nullptr);
    EXPECT_EQ(table.delete_table_entry(APPLICATION_SLOT), RESULT_OK) << "empty slot";
}

}  // namespace
