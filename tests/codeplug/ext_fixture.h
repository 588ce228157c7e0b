// The memory copies set up as the upgrade leaves them before the external
// codeplug conversion: the radio's internal EEPROM with its identity, the
// default codeplug as the image file's row reads it (0x200-0xC7E, the rest
// erased), an old codeplug built for the test, and new_ext_ee full of a
// previous radio's bytes.
#ifndef TESTS_CODEPLUG_EXT_FIXTURE_H
#define TESTS_CODEPLUG_EXT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"
#include "sim/codeplug_builder.h"
#include "tests/codeplug/ext_expectations.h"
#include "tests/support/test_copies.h"

constexpr unsigned DEFAULT_IMAGE_END = 0xC7F;  // first address past the image file's row
constexpr uint8_t LEFTOVER_BYTE = 0xEE;        // what new_ext_ee held from an earlier radio
inline const LocalTime WHEN = {2026, 12, 24, 8, 41};  // as WHEN_BCD

inline void load_default_codeplug(const BuiltCodeplug &def)
{
    std::fill(def_ext_ee, def_ext_ee + EXT_EE_SIZE, 0xFF);
    std::copy(def.bytes.begin(), def.bytes.begin() + (DEFAULT_IMAGE_END - EXT_EE_BASE), def_ext_ee);
}

class ExtConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fill(internal_ee, internal_ee + INTERNAL_EE_SIZE, 0x5A);
        std::copy(RADIO_IDENTITY.begin(), RADIO_IDENTITY.end(), internal_ee + 4);
        use_default(build_default_codeplug());
        std::fill(new_ext_ee, new_ext_ee + EXT_EE_SIZE, LEFTOVER_BYTE);
    }

    void use_default(const BuiltCodeplug &built)
    {
        def = built;
        load_default_codeplug(def);
    }

    ExtConversion convert(const BuiltCodeplug &old) { return convert(old.bytes); }
    ExtConversion convert(const Bytes &old)
    {
        std::copy(old.begin(), old.end(), orig_ext_ee);
        return convert_external_codeplug(test_copies, WHEN);
    }

    static Bytes orig() { return Bytes(orig_ext_ee, orig_ext_ee + EXT_EE_SIZE); }
    static Bytes rebuilt() { return Bytes(new_ext_ee, new_ext_ee + EXT_EE_SIZE); }
    static uint8_t orig_at(unsigned address) { return orig_ext_ee[address - EXT_EE_BASE]; }
    static uint8_t new_at(unsigned address) { return new_ext_ee[address - EXT_EE_BASE]; }

    BuiltCodeplug def;
};

// "NAME ADDR outcome" per handled block, for readable differences.
inline std::vector<std::string> handled(const ExtConversion &c)
{
    std::vector<std::string> lines;
    for (const HandledBlock &b : c.blocks) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %04X %s", b.name.c_str(), b.address, block_outcome_name(b.outcome));
        lines.push_back(text);
    }
    return lines;
}

// The first differing radio address of two images, for a readable failure.
inline std::string first_difference(const Bytes &actual, const Bytes &expected)
{
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "first difference at %04zX: %02X, expected %02X",
                          i + EXT_EE_BASE, actual[i], expected[i]);
            return text;
        }
    }
    return actual.size() == expected.size() ? "" : "sizes differ";
}

#define EXPECT_IMAGE(actual, expected) EXPECT_EQ(first_difference((actual), (expected)), "")

#endif
