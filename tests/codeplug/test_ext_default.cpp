// What is programmed in place of an unconvertible codeplug: the default with
// the header stamp; and the date in packed BCD.
#include "tests/codeplug/ext_fixture.h"
#include "tests/support/test_copies.h"

namespace {

using StampedDefault = ExtConversionTest;

TEST_F(StampedDefault, IsTheDefaultWithTheRadiosIdentityAndTheTime)
{
    put_stamped_default_codeplug(test_copies, DEFAULT_ROW_SIZE, WHEN);
    EXPECT_IMAGE(rebuilt(), expect_stamped_default(def, DEFAULT_ROW_SIZE).bytes);
    // new_at and def.end work with addresses, and the image starts at address 0x200, so this is
    // the word at offset 0x34, high byte first.
    EXPECT_EQ(new_at(0x234) * 256 + new_at(0x235), def.end - 0x200) << "the default's used length";
}

TEST_F(StampedDefault, NeverCopiesMoreThanTheCopyHolds)
{
    // The row size asks for 100 bytes more than new_ext_ee holds; the comparison starts at 0x100
    // to stay clear of the stamp.
    put_stamped_default_codeplug(test_copies, EXT_EE_SIZE + 100, WHEN);
    EXPECT_EQ(Bytes(new_ext_ee + 0x100, new_ext_ee + EXT_EE_SIZE), Bytes(def_ext_ee + 0x100, def_ext_ee + EXT_EE_SIZE));
}

TEST_F(StampedDefault, TheDateIsPackedBcd)
{
    // Two year digits are kept: 1999 gives 0x99 and 2107 gives 0x07. Decimal 59 becomes 0x59, not
    // 0x3B.
    struct Case { LocalTime when; Bytes bcd; } cases[] = {
        {{1999, 3, 15, 14, 14}, {0x99, 0x03, 0x15, 0x14, 0x14}},
        {{2000, 1, 1, 0, 0}, {0x00, 0x01, 0x01, 0x00, 0x00}},
        {{2026, 12, 31, 23, 59}, {0x26, 0x12, 0x31, 0x23, 0x59}},
        {{2107, 10, 9, 9, 10}, {0x07, 0x10, 0x09, 0x09, 0x10}},
    };
    for (const Case &k : cases) {
        put_stamped_default_codeplug(test_copies, DEFAULT_ROW_SIZE, k.when);
        EXPECT_EQ(Bytes(new_ext_ee + 0x28, new_ext_ee + 0x2D), k.bcd);
        // Address 0x22D is offset 0x2D, directly after the five date bytes, and holds 6 whatever
        // the date.
        EXPECT_EQ(new_at(0x22D), 6);
    }
}

}  // namespace
