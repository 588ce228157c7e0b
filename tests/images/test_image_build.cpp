// Conversion of S-record text images into temporary memory images: layout,
// growth steps, errors, and the free-space test.
#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/srecord.h"
#include "platform/files.h"
#include "tests/images/image_fixtures.h"

namespace {

constexpr int SLOT = 5;

class ImageBuild : public ImageFilesTest {
protected:
    // The free-space source is set through a free function and would outlive the fixture, so it is
    // taken back after each test, also after one that failed.
    void TearDown() override { set_free_space_source(nullptr); }

    // Converts the lines; on success the temporary image's bytes are in image.
    int convert(const std::vector<std::string> &lines)
    {
        // Overwrites the same file at each call, while table, stream and entry carry over, so a
        // test can run many cases in a row through one table and slot.
        write_text("image.srec", lines);
        const int result = table.insert_table_entry(SLOT, 1, "image.srec", stream, entry);
        // After a refusal image keeps the bytes of an earlier conversion, so it may be read only
        // when the result was RESULT_OK.
        if (entry != nullptr)
            image = read_bytes(entry->file_name);
        return result;
    }

    TABLE_STRUCTURE table;
    FILE *stream = nullptr;
    IMAGE_STRUCT *entry = nullptr;
    Bytes image;
};

TEST_F(ImageBuild, HeaderAndEndOnlyGiveAnEmptyImage)
{
    ASSERT_EQ(convert({SREC_HEADER, SREC_END_S1}), RESULT_OK);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(image.empty());
    // Without a data record the range stays inverted, start above end, which no image with data
    // can show.
    EXPECT_EQ(entry->start_address, 0x7FFFFFFF);
    EXPECT_EQ(entry->end_address, 0);
}

TEST_F(ImageBuild, FirstRecordAt0x1000GivesA32KImage)
{
    const Bytes data = counting_bytes(16, 0x40);
    ASSERT_EQ(convert({SREC_HEADER, srec_data('1', 0x1000, data), SREC_END_S1}), RESULT_OK);
    // An address is an offset into the image, and bytes that no record gives read 0xFF. The end
    // address is that of the last byte, not one past it: 0x1000 + 16 - 1 = 0x100F.
    Bytes expected(0x8000, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + 0x1000);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(entry->start_address, 0x1000);
    EXPECT_EQ(entry->end_address, 0x100F);
}

TEST_F(ImageBuild, RecordsOutOfOrderLandAtTheirAddresses)
{
    const Bytes high = counting_bytes(16, 0x10), low = counting_bytes(8, 0x80);
    ASSERT_EQ(convert({srec_data('1', 0x700, high), srec_data('1', 0x100, low), SREC_END_S1}), RESULT_OK);
    ASSERT_EQ(image.size(), 0x800u) << "the earlier record neither moves the end nor grows the file";
    EXPECT_EQ(Bytes(image.begin() + 0x700, image.begin() + 0x710), high);
    EXPECT_EQ(Bytes(image.begin() + 0x100, image.begin() + 0x108), low);
    // The bytes just before and just after the low record: still 0xFF, so it was written neither
    // too early nor too long.
    EXPECT_EQ(image[0xFF], 0xFF);
    EXPECT_EQ(image[0x108], 0xFF);
    EXPECT_EQ(entry->start_address, 0x100);
    EXPECT_EQ(entry->end_address, 0x70F);
}

TEST_F(ImageBuild, ImagesGrowInSlotSteps)
{
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        size_t size;
        int32_t end;
    };
    // The size follows from the highest address, not from the amount of data: one byte at 0x7FF
    // fits 0x800, one at 0x800 needs 0x8000. From 0x10000 the steps are 0x40000, so a byte at
    // 0x50000 needs the second one, 0x80000.
    const Case cases[] = {
        {"last byte of 2 KB", {srec_data('1', 0x7FF, {1}), SREC_END_S1}, 0x800, 0x7FF},
        {"first byte past 2 KB", {srec_data('1', 0x800, {1}), SREC_END_S1}, 0x8000, 0x800},
        {"above 64 KB", {srec_data('2', 0x12345, {1, 2}), SREC_END_S2}, 0x40000, 0x12346},
        {"two steps of 256 KB", {srec_data('2', 0x10000, {1}), srec_data('2', 0x50000, {2}), SREC_END_S2},
         0x80000, 0x50000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(convert(c.lines), RESULT_OK);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(entry->end_address, c.end);
    }
}

TEST_F(ImageBuild, LinesAfterTheEndRecordAreNotRead)
{
    // Either extra line would be refused if it were read; a blank line before the end record gives
    // RESULT_BAD_RECORD_TYPE.
    ASSERT_EQ(convert({srec_data('1', 0, {7}), SREC_END_S1, "garbage", ""}), RESULT_OK);
    EXPECT_EQ(image[0], 7);
}

TEST_F(ImageBuild, BadRecordsFailAndLeaveNoTemporaryImage)
{
    std::string bad_sum = srec_data('1', 0x100, counting_bytes(4));
    // Swaps the last digit for another that is still hexadecimal, so the checksum is wrong but the
    // line is otherwise well formed.
    bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
    const std::string good = srec_data('1', 0x100, counting_bytes(4));
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        int expected;
    };
    // The S3 and S5 records carry right checksums, so only their type can be refused. A count
    // covers address, data and checksum, hence at least 3 for S1 and 4 for S2. The last case has
    // the largest count, 255: with 252 data bytes the line is 514 characters, more than the 511
    // that fit, and so loses its checksum.
    const Case cases[] = {
        {"wrong checksum", {good, bad_sum, SREC_END_S1}, RESULT_BAD_RECORD},
        {"S3 record", {"S30800001000010203E1", SREC_END_S1}, RESULT_BAD_RECORD_TYPE},
        {"S5 record", {good, "S5030001FB", SREC_END_S1}, RESULT_BAD_RECORD_TYPE},
        {"blank line", {good, "", SREC_END_S1}, RESULT_BAD_RECORD_TYPE},
        {"count too small for S1", {"S1021000ED", SREC_END_S1}, RESULT_BAD_RECORD},
        {"count too small for S2", {"S20301000FB", SREC_END_S2}, RESULT_BAD_RECORD},
        {"line cut before its checksum", {good.substr(0, good.size() - 2), SREC_END_S1}, RESULT_BAD_RECORD},
        {"line cut inside its data", {good.substr(0, 10), SREC_END_S1}, RESULT_BAD_RECORD},
        // 511 characters fit the line buffer; the rest is read as the next line.
        {"record followed by a long tail", {good + std::string(600, ' '), SREC_END_S1},
         RESULT_BAD_RECORD_TYPE},
        {"record longer than the line buffer",
         {srec_data('1', 0, Bytes(252, 0x11)), SREC_END_S1}, RESULT_BAD_RECORD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convert(c.lines), c.expected);
        // A refused conversion hands back neither an entry nor an open stream, and its temporary
        // file is gone even where a good record came before the bad one.
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(stream, nullptr);
        EXPECT_TRUE(temporary_images().empty());
    }
}

// Only blanks (spaces, tabs, CR) may follow a record's checksum. A lost line
// end joins two records on one line; a stray digit or junk after the checksum
// is a damaged file too: taking the first record and going on would drop the
// rest of that line without a word.
TEST_F(ImageBuild, NothingButBlanksMayFollowAChecksum)
{
    // The two records adjoin, 0x100 to 0x107 and 0x108 to 0x10F, so a dropped second record would
    // show as a gap right after the first.
    const Bytes a = counting_bytes(8, 0x10), b = counting_bytes(8, 0x20);
    const std::string first = srec_data('1', 0x100, a), second = srec_data('1', 0x108, b);
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        int expected;
        // Counted from 1; 0 when the file is accepted.
        int line;  // of the refusal
    };
    const Case cases[] = {
        {"two data records on one line", {SREC_HEADER, first + second, SREC_END_S1}, RESULT_BAD_RECORD, 2},
        {"a data record after the header", {SREC_HEADER + first, second, SREC_END_S1}, RESULT_BAD_RECORD, 1},
        {"the end record after the last data", {SREC_HEADER, first, second + SREC_END_S1}, RESULT_BAD_RECORD, 3},
        {"one digit too many", {SREC_HEADER, first + "0", second, SREC_END_S1}, RESULT_BAD_RECORD, 2},
        {"junk after a blank", {SREC_HEADER, first, second + " ;", SREC_END_S1}, RESULT_BAD_RECORD, 3},
        {"records parted by a lone CR", {SREC_HEADER, first + "\r" + second, SREC_END_S1}, RESULT_BAD_RECORD, 2},
        {"a NUL after the checksum", {SREC_HEADER, first + std::string(1, '\0') + second, SREC_END_S1},
         RESULT_BAD_RECORD, 2},
        {"junk after the end record", {SREC_HEADER, first, second, SREC_END_S1 + "x"}, RESULT_BAD_RECORD, 4},
        {"blanks after a record", {SREC_HEADER + " ", first + " \t ", second + "\t", SREC_END_S1 + " "},
         RESULT_OK, 0},
        {"CR LF line ends", {SREC_HEADER + "\r", first + "\r", second + " \r\r", SREC_END_S1 + "\r"}, RESULT_OK, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(convert(c.lines), c.expected);
        EXPECT_EQ(table.conversion_fault.line, c.line);
        if (c.expected != RESULT_OK) {
            EXPECT_TRUE(temporary_images().empty());
            // There is no new image to compare after a refusal.
            continue;
        }
        EXPECT_EQ(Bytes(image.begin() + 0x100, image.begin() + 0x108), a);
        EXPECT_EQ(Bytes(image.begin() + 0x108, image.begin() + 0x110), b);
    }
}

// The technician is told which line of the file is wrong, and why; the line
// is the one an editor shows, also past a line longer than the buffer.
TEST_F(ImageBuild, ARefusalNamesItsLineAndItsReason)
{
    const std::string good = srec_data('1', 0x100, counting_bytes(4));
    std::string bad_sum = srec_data('1', 0x200, counting_bytes(4));
    bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        int expected;
        int line;
        std::string words;
    };
    const Case cases[] = {
        {"joined records", {SREC_HEADER, good, good + good, SREC_END_S1}, RESULT_BAD_RECORD, 3,
         "characters after the checksum (a lost line end?)"},
        {"wrong checksum", {SREC_HEADER, good, bad_sum, SREC_END_S1}, RESULT_BAD_RECORD, 3, "checksum wrong"},
        // 511 characters fit the line buffer; the rest is read as the next line.
        {"the rest of a long line", {SREC_HEADER, good + std::string(700, ' '), SREC_END_S1},
         RESULT_BAD_RECORD_TYPE, 2, "line longer than 511 characters"},
        {"cut record", {SREC_HEADER, good.substr(0, 9), SREC_END_S1}, RESULT_BAD_RECORD, 2,
         "record shorter than its count, or cut before its checksum"},
        {"S5 record", {good, "S5030001FB", SREC_END_S1}, RESULT_BAD_RECORD_TYPE, 2,
         "unknown record type, or a blank line"},
        {"a byte given twice", {good, srec_data('1', 0x102, {9}), SREC_END_S1}, RESULT_BAD_RECORD, 2,
         "gives a byte an earlier record gave another value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(convert(c.lines), c.expected);
        EXPECT_EQ(table.conversion_fault.line, c.line);
        EXPECT_EQ(table.conversion_fault.words, c.words);
    }
}

// fixed_free_space takes no arguments, so a test hands it the figure through this variable.
int64_t free_space;
int64_t fixed_free_space() { return free_space; }

TEST_F(ImageBuild, ImageMustBeSmallerThanTheFreeSpace)
{
    set_free_space_source(fixed_free_space);
    struct Case {
        int64_t free;
        int expected;
    };
    // A record at 0x1000 needs a 32 KB image.
    for (const Case &c : {Case{0x8000, RESULT_DISK_FULL}, Case{0x8001, RESULT_OK},
                          Case{int64_t{8} << 32, RESULT_OK}}) {
        SCOPED_TRACE(c.free);
        free_space = c.free;
        EXPECT_EQ(convert({srec_data('1', 0x1000, {1}), SREC_END_S1}), c.expected);
        if (c.expected != RESULT_OK) {
            EXPECT_TRUE(temporary_images().empty());
        }
    }
}

TEST(SRecordDecoder, DecodesDataRecordsOverTheirOwnBytes)
{
    // One record is reused throughout, so each decoding must also replace what the one before left
    // in it.
    SRecord r;
    // Count 7 is two address bytes, four data bytes and the checksum. The bytes from the count on
    // add up to 0x337; the complement of the low byte 0x37 is C8.
    ASSERT_EQ(decode_srecord("S1071234a1b2c3d4c8\r\n", r), RESULT_OK) << "lower case, CR LF";
    EXPECT_EQ(r.kind, SRecordKind::Data);
    EXPECT_EQ(r.address, 0x1234);
    EXPECT_EQ(r.data_length, 4);
    EXPECT_EQ(r.data[0], 0xA1);
    EXPECT_EQ(r.data[3], 0xD4);
    EXPECT_TRUE(r.checksum_ok);
    // A wrong checksum does not change the result: the record decodes as RESULT_OK and the caller
    // has to look at checksum_ok.
    ASSERT_EQ(decode_srecord("S1071234A1B2C3D4C9", r), RESULT_OK);
    EXPECT_FALSE(r.checksum_ok);

    ASSERT_EQ(decode_srecord(srec_data('2', 0xABCDEF, {9}).c_str(), r), RESULT_OK);
    EXPECT_EQ(r.address, 0xABCDEF);
    EXPECT_TRUE(r.checksum_ok);

    // The first character is not examined, and non-hex digits are not refused.
    ASSERT_EQ(decode_srecord("X1040000ZZ00", r), RESULT_OK);
    // The length comes from the count alone: 4 less two address bytes and the checksum leaves 1,
    // whatever the digits are.
    EXPECT_EQ(r.data_length, 1);

    // A record that ends before its count's bytes decodes nothing.
    EXPECT_EQ(decode_srecord("S1FF0000", r), RESULT_BAD_RECORD);
    // The count promises 255 bytes and two follow; the length 1 of the previous record must not
    // remain.
    EXPECT_EQ(r.data_length, 0);
    // With a type digit but no count the record is bad; without the type digit it is the type that
    // is refused.
    EXPECT_EQ(decode_srecord("S1", r), RESULT_BAD_RECORD);
    EXPECT_EQ(decode_srecord("S", r), RESULT_BAD_RECORD_TYPE);
    EXPECT_EQ(decode_srecord("", r), RESULT_BAD_RECORD_TYPE);

    // Header and end records are framed like data records.
    ASSERT_EQ(decode_srecord("S00600004844521B\n", r), RESULT_OK);
    EXPECT_EQ(r.kind, SRecordKind::Header);
    ASSERT_EQ(decode_srecord("S804000000FB", r), RESULT_OK);
    EXPECT_EQ(r.kind, SRecordKind::End);
    EXPECT_EQ(decode_srecord("S903000", r), RESULT_BAD_RECORD);
    EXPECT_EQ(r.fault, SRecordFault::CutShort);

    // With a length, a NUL is a character of the line like any other.
    const char joined[] = "S104000001FA\0S104000102F8\n";
    EXPECT_EQ(decode_srecord(joined, r), RESULT_OK) << "up to the NUL: a record";
    // The size less one leaves out the literal's own terminator, so the line ends at its line
    // feed. The inner NUL and the second record then count as text after the first checksum, where
    // the call without a length stopped at the NUL.
    EXPECT_EQ(decode_srecord(joined, sizeof joined - 1, r), RESULT_BAD_RECORD);
    EXPECT_EQ(r.fault, SRecordFault::TextAfterChecksum);
}

}  // namespace
