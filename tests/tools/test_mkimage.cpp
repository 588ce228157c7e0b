// The mkimage tool: a packed file that passes the start-up check, with a given
// image at its slot, and refusals that leave no output behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "screens/displays.h"
#include "tests/images/image_fixtures.h"

namespace {

// Runs the built mkimage program and judges it by its exit status, its messages and the files it
// leaves. Inputs are written under relative names, the tool is run on them, and the packed file is
// read back whole or taken from standard output. The first test fixes where images land in that
// file, the second which image contents and options are refused, and the last two which kinds of
// file may stand at the output and input ends.
const std::string MKIMAGE = std::string(MPT_BINARY_DIR) + "/mkimage";

// The offset in the packed file of an image's address 0: extension data for address 0x2000 is
// found at 0x804 + 0x2000 = 0x2804.
constexpr size_t EXTENSION_SLOT = 0x804;
constexpr size_t LOADER_SLOT = 0x4;
constexpr size_t MIRL_J_SLOT = 0x10804;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class MkImage : public ImageFilesTest {};

TEST_F(MkImage, WritesACheckedFileWithTheImagesAtTheirSlots)
{
    const Bytes extension = counting_bytes(64, 0x30);
    write_text("ext.srec", {SREC_HEADER, srec_data('1', 0x2000, extension), SREC_END_S1});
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
    // The image ends at 0x2000 + 64 = 0x2040, so this is the first byte after it, and it stays
    // 0xFF in spite of --pattern.
    EXPECT_EQ(packed[EXTENSION_SLOT + 0x2040], 0xFF) << "a given image is not patterned";
    EXPECT_EQ(Bytes(packed.begin() + LOADER_SLOT, packed.begin() + LOADER_SLOT + loader.size()), loader);
    // An image not given gets the pattern over its address range only.
    for (int32_t a : {0x0, 0x1234, 0x3FCD4})
        EXPECT_EQ(packed[MIRL_J_SLOT + static_cast<size_t>(a)], image_pattern_byte(3, a));
    // Gives the comparison above its force: were the pattern byte here 0xFF, a place left unfilled
    // would have matched as well.
    EXPECT_NE(packed[MIRL_J_SLOT + 0x1234], 0xFF);
    // 0x3FCD4, checked above, is the last patterned address; the filling stops right after it.
    EXPECT_EQ(packed[MIRL_J_SLOT + 0x3FCD5], 0xFF);
    EXPECT_EQ(packed[0x8804 + 0x1FF], 0xFF) << "below the default codeplug's range";
}

TEST_F(MkImage, RefusesBadInputAndLeavesNoOutput)
{
    // Eight bytes from 0x7FC reach 0x803, four beyond 0x7FF, the last address that fits between
    // LOADER_SLOT and EXTENSION_SLOT.
    write_text("high.srec", {srec_data('1', 0x7FC, counting_bytes(8)), SREC_END_S1});
    // One byte more than the 0x800 between the two slots.
    write_bytes("big.bin", Bytes(0x801, 0));
    // The records cover 0x10-0x17 and 0x14-0x1B, so both claim 0x14-0x17.
    write_text("two_minds.srec", {srec_data('1', 0x10, counting_bytes(8)), srec_data('1', 0x14, counting_bytes(8)),
                                  SREC_END_S1});
    // The two records do not overlap; what is refused is that they share one line.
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
    // The tool succeeds with no image named at all, so the failures above come from their
    // arguments. With -o the default name must stay unused.
    EXPECT_EQ(run_program({MKIMAGE, "-o", "out.img"}), 0);
    EXPECT_EQ(read_bytes("out.img").size(), PACKED_SIZE);
    EXPECT_FALSE(file_exists("mpt_stg4.img"));
}

// The file type bits of the path itself, or 0 when nothing is there. lstat does not follow a
// symbolic link, so a link replaced by a regular file shows as a change, and so does a removed
// one.
mode_t kind_of(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

constexpr int QUICK_MS = 2000;  // a refusal that reads nothing takes milliseconds

TEST_F(MkImage, WritesToStandardOutputForDashAndNeverInPlaceOfWhatIsNotARegularFile)
{
    const ProgramRun piped = ::run_program(MKIMAGE, {"--pattern", "-o", "-"}, "", {});
    EXPECT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(piped.out.size(), PACKED_SIZE);
    // The bytes of a sound packed file XOR to 0, so a lost or altered byte in the pipe would very
    // likely show here.
    uint8_t check = 0;
    for (const char c : piped.out) check ^= static_cast<uint8_t>(c);
    EXPECT_EQ(check, 0);
    EXPECT_FALSE(file_exists("-"));
    EXPECT_FALSE(file_exists("mpt_stg4.img"));

    // As root, a rename over these replaced the machine's /dev/null.
    ASSERT_EQ(mkdir("folder.img", 0755), 0);
    // Opening a FIFO for writing blocks until someone reads it, so the tool has to look at the
    // file's type before it opens it. The run below gets a time limit for this reason.
    ASSERT_EQ(mkfifo("pipe.img", 0644), 0);
    ASSERT_EQ(symlink("/dev/null", "null.img"), 0);
    for (const std::string out : {"folder.img", "pipe.img", "null.img"}) {
        SCOPED_TRACE(out);
        const mode_t kind = kind_of(out);
        const ProgramRun run = ::run_program(MKIMAGE, {"-o", out}, "", {}, QUICK_MS);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(out + " exists and is not a regular file"), std::string::npos) << run.err;
        EXPECT_EQ(kind_of(out), kind) << "left as it was";
    }
}

// Every input is a regular file whose size is told before it is read: a
// directory aborted the tool, a FIFO held it, /dev/zero grew it without end
// and a file of gigabytes was read whole before it was refused.
TEST_F(MkImage, RefusesAnInputThatIsNotARegularFileOrTooLargeBeforeReadingIt)
{
    ASSERT_EQ(mkdir("folder.bin", 0755), 0);
    ASSERT_EQ(mkfifo("pipe.bin", 0644), 0);
    {
        const int fd = open("huge.bin", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // off_t{2} makes the whole product an off_t: 2147483648 is one more than a 32-bit int
        // holds.
        ASSERT_EQ(ftruncate(fd, off_t{2} * 1024 * 1024 * 1024), 0);  // sparse: no disk used
        close(fd);
    }
    const struct {
        const char *input;
        const char *why;
    } cases[] = {
        {"folder.bin", "Is a directory"},
        {"pipe.bin", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"huge.bin", "too large"},
        {"absent.bin", "No such file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const auto start = std::chrono::steady_clock::now();
        // The run may take 6000 ms though only 2000 pass below, so a slow refusal can still end by
        // itself and be reported with its time.
        const ProgramRun run = ::run_program(MKIMAGE, {"-o", "out.img", std::string("VOSK_BTS=") + c.input}, "", {},
                                             3 * QUICK_MS);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.input), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_LT(took.count(), QUICK_MS);
        EXPECT_FALSE(file_exists("out.img"));
    }
}

}  // namespace
