// What the conversion should make of a codeplug made by the builder, stated
// from the layout's rules, for the conversion's tests and for the tests of
// mptconv external: the radio's identity and the time that go into the
// header, the tree walk and re-test in place, the rebuild, and the default
// programmed in place of an unconvertible codeplug.
#ifndef TESTS_CODEPLUG_EXT_EXPECTATIONS_H
#define TESTS_CODEPLUG_EXT_EXPECTATIONS_H

#include <string>
#include <vector>

#include "sim/codeplug_builder.h"
#include "tests/codeplug/ext_expected.h"

inline const std::string RADIO_IDENTITY = "4711081500MX800-12AB34";
inline const Bytes WHEN_BCD = {0x26, 0x12, 0x24, 0x08, 0x41};  // 24.12.2026 08:41
constexpr unsigned DEFAULT_ROW_SIZE = 2687;  // the image file's row: 0x200..0xC7E

// Starts from bytes with the radio's identity and the time above.
Expected expected_from(const Bytes &bytes, unsigned end, const BuiltCodeplug &def);

// The walk in place over an old codeplug whose blocks all pass: the stamp, the
// version byte, the default's C blocks over the old ones, bits 2-4 of R+4
// cleared, a T+3 without level bits given the default's.
Expected expect_walk(const BuiltCodeplug &old, const BuiltCodeplug &def, unsigned entries);

// The re-test of a 0x36 codeplug whose X and X_4 pass: X's 16 entries flagged
// in bit 7, every block kept.
void expect_retest(Expected &e, const BuiltCodeplug &old, unsigned entries);

// Q and T of each entry of old, for the layout extension.
std::vector<EntryBlocks> entry_blocks(const BuiltCodeplug &old, unsigned entries);

// The rebuild of an old codeplug of the earliest layout; blocks named by
// profile.spoiled that the rebuild replaces (S_6, P_2) come from the default.
Expected expect_rebuild(const BuiltCodeplug &old, const BuiltCodeplug &def, const CodeplugProfile &profile);

// The whole conversion of a codeplug whose blocks all pass (except one the
// rebuild replaces): the re-test for 0x36, the extension for 0x32 to 0x34,
// the rebuild below 0x32; finished.
Expected expect_conversion(const BuiltCodeplug &old, const BuiltCodeplug &def, const CodeplugProfile &profile);

// The default's first size bytes with the stamp and the header checksum, the
// rest of the 8192 bytes 0.
Expected expect_stamped_default(const BuiltCodeplug &def, unsigned size);

#endif
