/*
 * Judges one block of a working copy and returns a verdict carrying the first reason it failed.
 * test_block sends the two large tests to large_test and the others to small_test. Both check
 * bounds, then checksum, then id, so an id is compared only in a block whose contents add up.
 * Except in the id_is and large_id_is tests, the caller's ids are replaced by the default block's
 * id.
 */
#include "codeplug/ext_block_tests.h"

#include <cstdio>

namespace {

const char *const OUTSIDE = "outside the codeplug";

std::string mismatch(const char *what, unsigned found, unsigned expected)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s 0x%02X, not 0x%02X", what, found, expected);
    return text;
}

std::string id_verdict(uint8_t id, const RequiredIds &ids)
{
    // The zero check keeps an unused second id from matching: with ids 0x14 and 0, a block id of
    // 0x00 fails.
    if (id == ids.first || (ids.second != 0 && id == ids.second)) return "";
    if (ids.second == 0) return mismatch("id", id, ids.first);
    char text[48];
    std::snprintf(text, sizeof text, "id 0x%02X, not 0x%02X or 0x%02X", id, ids.first, ids.second);
    return text;
}

TestVerdict small_test(const WorkingCopy &copy, unsigned address, BlockTest test, Block counterpart,
                       RequiredIds ids)
{
    s_blk_state_t state{};
    state.address = static_cast<uint16_t>(address);
    copy.small_state(&state);
    if (!ext_holds(address, small_block_extent(state))) return {false, OUTSIDE};
    if (!state.checksum_ok) return {false, "checksum wrong"};
    const MemoryCopies &copies = copy.copies;
    const unsigned def = default_block_address(copies, counterpart);
    if (test != BlockTest::id_is) ids = {get_def_byte(copies, def + 1), 0};
    const std::string wrong_id = id_verdict(state.block_id, ids);
    if (!wrong_id.empty()) return {false, wrong_id};
    if (test == BlockTest::full && state.length != get_def_byte(copies, def))
        return {false, mismatch("length", state.length, get_def_byte(copies, def))};
    return {true, ""};
}

TestVerdict large_test(const WorkingCopy &copy, unsigned address, BlockTest test, Block counterpart,
                       RequiredIds ids)
{
    // Must precede the absent test: a length word outside the copy reads as 0xFFFF, which would be
    // reported as absent.
    if (!ext_holds(address, LARGE_BLOCK_OVERHEAD)) return {false, OUTSIDE};
    l_blk_state_t state{};
    state.address = static_cast<uint16_t>(address);
    copy.large_state(&state);
    if (large_block_extent(state) == 0) return {false, "absent"};
    // Now the real length counts: at 0x21F8 the first check passes, but length 0x10 needs 0x14
    // bytes and runs past 0x21FF.
    if (!ext_holds(address, large_block_extent(state))) return {false, OUTSIDE};
    if (!state.checksum_ok) return {false, "checksum wrong"};
    if (test != BlockTest::large_id_is) ids = {get_def_byte(copy.copies, default_block_address(copy.copies, counterpart) + 2), 0};
    const std::string wrong_id = id_verdict(state.block_id, ids);
    if (!wrong_id.empty()) return {false, wrong_id};
    return {true, ""};
}

}  // namespace

TestVerdict test_block(const WorkingCopy &copy, unsigned address, BlockTest test, Block counterpart,
                       RequiredIds ids)
{
    if (test == BlockTest::large || test == BlockTest::large_id_is)
        return large_test(copy, address, test, counterpart, ids);
    return small_test(copy, address, test, counterpart, ids);
}
