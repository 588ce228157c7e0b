// Old codeplugs whose blocks overlap, so that a block written late in the
// conversion runs over one tested before it: unconvertible, never a codeplug
// reported converted that the radio's software could not read.
#include "tests/codeplug/ext_fixture.h"

namespace {

using Overlaps = ExtConversionTest;

TEST_F(Overlaps, ABlockRunOverByAnotherMakesTheCodeplugUnconvertible)
{
    struct Case {
        const char *what;
        uint8_t version;
        void (*spoil)(BuiltCodeplug &);
        const char *failed;
    };
    const Case cases[] = {
        // The header's checksum, written at its length + 1, lands on C1's
        // length byte, which the finish then writes again.
        {"a header one byte longer", 0x36,
         [](BuiltCodeplug &b) { ++b.bytes.at(0); }, "C1"},
        {"a header one byte longer, layout extended", 0x33,
         [](BuiltCodeplug &b) { ++b.bytes.at(0); }, "C1"},
        // Both entries name the first one's P: the layout extension would move
        // the first entry's Q bytes into a Q_3 and then the vector it put in
        // their place into another.
        {"two entries on one P", 0x33,
         [](BuiltCodeplug &b) {
             const unsigned r = b.address("R");
             b.bytes.at(r + 8 - CODEPLUG_BASE) = b.bytes.at(r + 6 - CODEPLUG_BASE);
             b.bytes.at(r + 9 - CODEPLUG_BASE) = b.bytes.at(r + 7 - CODEPLUG_BASE);
             seal_small_block(b.bytes, r);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CodeplugProfile profile;
        profile.version = c.version;
        profile.entries = 2;
        BuiltCodeplug old = build_codeplug(profile);
        c.spoil(old);
        const ExtConversion conversion = convert(old);
        EXPECT_FALSE(conversion.converted);
        if (c.failed != nullptr) {
            EXPECT_EQ(conversion.failed_block, c.failed) << conversion.why;
        }
    }
}

}  // namespace
