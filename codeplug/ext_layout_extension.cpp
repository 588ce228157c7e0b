/*
 * Hangs new default blocks on an existing tree, mostly by one move: the owner's vector is set to
 * run.end, and place_default then puts the block exactly there. That holds only while nothing else
 * is placed between the two steps. run_layout_extension handles S and X once and then each entry,
 * finding P, Q and T through the working copy's vectors. A block that does not fit makes its step
 * return false, which ends the extension.
 */
#include "codeplug/ext_layout_extension.h"

#include "codeplug/ext_layout.h"

namespace {

unsigned link_offset(Block block) { return tree_link(block).offset; }

// S takes three bytes of the default's S.
void take_default_s_bytes(ConversionRun &run)
{
    const unsigned s = run.at(Block::S);
    const unsigned def_s = default_block_address(run.copies(), Block::S);
    for (unsigned offset : S_DEFAULT_BYTES) run.work.put_byte(s + offset, get_def_byte(run.copies(), def_s + offset));
    run.work.update_small_checksum(s);
}

// Q's bytes 3-6 move into a new Q_3, and Q names a new Q_38 with T's level.
bool extend_q(ConversionRun &run, unsigned entry, unsigned q, unsigned t)
{
    const WorkingCopy &w = run.work;
    const unsigned q3 = place_default(run, Block::Q_3, entry);
    if (q3 == 0) return false;
    // Q+3 to Q+6 must be saved into Q_3 before the vector and the zeros below are written over
    // them. For this reason Q_3 is placed first and linked afterwards.
    copy_bytes(w, q3 + Q3_MOVED_BYTES, w.bytes(), q + Q_MOVED_BYTES, MOVED_BYTE_COUNT);
    w.update_small_checksum(q3);

    w.put_vector(q + link_offset(Block::Q_3), q3);
    for (unsigned offset : Q_CLEARED_BYTES) w.put_byte(q + offset, 0);
    // run.end now lies just past Q_3, which is where Q_38 goes next.
    w.put_vector(q + link_offset(Block::Q_38), run.end);
    w.update_small_checksum(q);

    const unsigned q38 = place_default(run, Block::Q_38, entry);
    if (q38 == 0) return false;
    w.put_byte(q38 + Q38_LEVEL, q38_level(w.get_byte(t + T_FLAGS)));
    w.update_small_checksum(q38);
    return true;
}

// T names a new T_4, which names a new T_4_2 holding T+3's low bits and a new
// T_4_0B.
bool extend_t(ConversionRun &run, unsigned entry, unsigned t)
{
    const WorkingCopy &w = run.work;
    // The low bits are picked up before T+3 is cleared, as T_4_2, which will hold them, does not
    // exist yet.
    const unsigned char low_bits = static_cast<unsigned char>(w.get_byte(t + T_FLAGS) & T_LOW_BITS);
    w.put_byte(t + T_FLAGS, 0);
    w.put_vector(t + link_offset(Block::T_4), run.end);
    w.update_small_checksum(t);

    const unsigned t4 = place_default(run, Block::T_4, entry);
    if (t4 == 0) return false;
    w.put_vector(t4 + link_offset(Block::T_4_2), run.end);
    const unsigned t42 = place_default(run, Block::T_4_2, entry);
    if (t42 == 0) return false;
    w.put_byte(t42 + T42_LOW_BITS, low_bits);
    w.update_small_checksum(t42);

    w.put_vector(t4 + link_offset(Block::T_4_0B), run.end);
    // T_4 gets its checksum only now, when the vectors to both T_4_2 and T_4_0B are in it.
    w.update_small_checksum(t4);
    return place_default(run, Block::T_4_0B, entry) != 0;
}

bool extend_entry(ConversionRun &run, unsigned entry)
{
    const WorkingCopy &w = run.work;
    const unsigned p = w.get_vector(run.at(Block::R) + entry_vector_offset(entry));
    const unsigned q = w.get_vector(p + link_offset(Block::Q));
    const unsigned t = w.get_vector(p + link_offset(Block::T));
    // extend_q must run first: it takes the level from T+3, which extend_t clears.
    return extend_q(run, entry, q, t) && extend_t(run, entry, t);
}

}  // namespace

unsigned char q38_level(unsigned char t3)
{
    // Six bits give 0 to 63, which is then held to 1 to 16. 0x2E gives 0x2C >> 2 = 11; 0x03 gives
    // 0 and is raised to 1; 0xFC gives 63 and is cut to 16.
    const unsigned level = (t3 & T_LEVEL_BITS) >> T_LEVEL_SHIFT;
    if (level > Q38_LEVEL_MAX) return Q38_LEVEL_MAX;
    if (level < Q38_LEVEL_MIN) return Q38_LEVEL_MIN;
    return static_cast<unsigned char>(level);
}

bool link_default_x4(ConversionRun &run)
{
    const unsigned x = run.at(Block::X);
    run.work.put_vector(x + link_offset(Block::X_4), run.end);
    run.work.update_small_checksum(x);
    const unsigned x4 = place_default(run, Block::X_4, 0);
    // The address is recorded even when it is 0, and that same 0 makes the function return false.
    run.at(Block::X_4) = x4;
    return x4 != 0;
}

bool link_default_x(ConversionRun &run)
{
    const unsigned s8 = run.at(Block::S_8);
    run.work.put_vector(s8 + link_offset(Block::X), run.end);
    run.work.update_small_checksum(s8);
    const unsigned x = place_default(run, Block::X, 0);
    if (x == 0) return false;
    // link_default_x4 finds X through run.at, so the address must be stored before the call.
    run.at(Block::X) = x;
    return link_default_x4(run);
}

// With no entries only S, X and X_4 are dealt with. S and S_8 must already be known in run.at, as
// must R when there are entries.
bool run_layout_extension(ConversionRun &run)
{
    take_default_s_bytes(run);
    if (!link_default_x(run)) return false;
    for (unsigned entry = 0; entry < run.entries; ++entry) {
        if (!extend_entry(run, entry)) return false;
    }
    return true;
}
