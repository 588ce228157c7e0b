// The start-up check of mpt_stg4.img: size, stamp, XOR, progress bar.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/screen.h"
#include "screens/displays.h"
#include "screens/progress_display.h"
#include "platform/files.h"
#include "tests/images/image_fixtures.h"

namespace {

constexpr int PROGRESS_ROW = 23;

class ImageCheck : public ImageFilesTest {
protected:
    void SetUp() override
    {
        reset_display_state();
        connect_progress_to_screens();
        display_screen().clear();
    }
    int check()
    {
        TABLE_STRUCTURE table;
        return table.check_image_file();
    }
};

TEST_F(ImageCheck, ValidFilePassesAndFillsTheProgressBar)
{
    write_bytes("mpt_stg4.img", valid_packed_bytes());
    const int before = open_descriptors();
    EXPECT_EQ(check(), RESULT_OK);
    EXPECT_EQ(open_descriptors(), before);
    // Steps 0 to 20 are drawn at columns 29 to 49.
    for (int column = 29; column <= 49; ++column)
        EXPECT_EQ(display_screen().cell(column, PROGRESS_ROW), CELL_FULL_BLOCK) << "column " << column;
    EXPECT_NE(display_screen().cell(28, PROGRESS_ROW), CELL_FULL_BLOCK);
    EXPECT_NE(display_screen().cell(50, PROGRESS_ROW), CELL_FULL_BLOCK);
}

struct Damage {
    const char *what;
    void (*apply)(Bytes &);
    int expected;
};

const Damage DAMAGES[] = {
    {"one byte longer", [](Bytes &b) { b.push_back(0); }, RESULT_IMAGE_FILE_SIZE},
    {"one byte shorter", [](Bytes &b) { b.pop_back(); }, RESULT_IMAGE_FILE_SIZE},
    {"stamp one higher", [](Bytes &b) { b[3] = 0xAF; }, RESULT_IMAGE_FILE_STAMP},
    {"bit flipped after the stamp", [](Bytes &b) { b[4] ^= 0x01; }, RESULT_IMAGE_FILE_DAMAGED},
    {"bit flipped in an unused part of a slot", [](Bytes &b) { b[0x804 + 0x7000] ^= 0x80; },
     RESULT_IMAGE_FILE_DAMAGED},
    {"bit flipped in the final byte", [](Bytes &b) { b.back() ^= 0x10; }, RESULT_IMAGE_FILE_DAMAGED},
};

TEST_F(ImageCheck, DamagedFilesAreRefused)
{
    for (const Damage &d : DAMAGES) {
        SCOPED_TRACE(d.what);
        reset_display_state();
        connect_progress_to_screens();
        display_screen().clear();
        Bytes bytes = valid_packed_bytes();
        d.apply(bytes);
        write_bytes("mpt_stg4.img", bytes);
        const int before = open_descriptors();
        EXPECT_EQ(check(), d.expected);
        EXPECT_EQ(open_descriptors(), before);
        // A file of the wrong build is refused before it is read through.
        if (d.expected != RESULT_IMAGE_FILE_DAMAGED) {
            EXPECT_NE(display_screen().cell(29, PROGRESS_ROW), CELL_FULL_BLOCK);
        }
    }
}

TEST_F(ImageCheck, MissingFileIsNotPresent)
{
    EXPECT_EQ(check(), RESULT_IMAGE_NOT_PRESENT);
}

// A disk (or USB stick) that fails a read of a file of the right size: the
// file is there but unreadable, and the error is kept for the failure
// screen, never passed off as a wrong size or damage.
TEST_F(ImageCheck, AReadErrorIsAnUnreadableFileWithItsError)
{
    write_bytes("mpt_stg4.img", valid_packed_bytes());
    for (const long nth_read : {1L, 2L, 20L}) {  // the stamp, the first block, a later block
        TABLE_STRUCTURE table;
        set_read_fault_for_tests(nth_read, EIO);
        EXPECT_EQ(table.check_image_file(), RESULT_IMAGE_NOT_PRESENT) << "read " << nth_read;
        set_read_fault_for_tests(0, 0);
        EXPECT_EQ(table.check_read_error, EIO) << "read " << nth_read;
        EXPECT_EQ(table.check_image_file(), RESULT_OK);
        EXPECT_EQ(table.check_read_error, 0) << "a check that read the file leaves no error";
    }
}

// The check before an image is first used from the packed file is skipped
// only for the very file that passed: one put in its place with the same
// size and modification time (a copy that keeps the time) is checked again.
TEST_F(ImageCheck, FileReplacedAfterItPassedIsCheckedAgain)
{
    TABLE_STRUCTURE table;
    write_bytes("mpt_stg4.img", valid_packed_bytes());
    ASSERT_EQ(verify_packed_image_file(table), RESULT_OK);
    struct stat passed {};
    ASSERT_EQ(stat("mpt_stg4.img", &passed), 0);

    Bytes damaged = valid_packed_bytes();
    damaged[0x1000] ^= 0x04;
    write_bytes("replacement.img", damaged);
    const struct timespec times[2] = {passed.st_atim, passed.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "replacement.img", times, 0), 0);
    ASSERT_EQ(rename("replacement.img", "mpt_stg4.img"), 0);
    EXPECT_EQ(verify_packed_image_file(table), RESULT_IMAGE_FILE_DAMAGED);

    write_bytes("mpt_stg4.img", valid_packed_bytes());
    EXPECT_EQ(verify_packed_image_file(table), RESULT_OK);
}

}  // namespace
