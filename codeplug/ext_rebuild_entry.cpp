// One entry of the rebuild: P, P_2, Q, T, U, U_3, U_5, T_0A, W, W_3E,
// W_3E_1A, W_40 and W_42, in this order, each placed at end.
#include "codeplug/ext_layout.h"
#include "codeplug/ext_rebuild_steps.h"

namespace {

constexpr BlockTest FULL = BlockTest::full;
constexpr bool OPTIONAL = true;

// Addresses of the entry's blocks in the old codeplug.
struct OldEntry {
    unsigned p = 0;
    unsigned t = 0;
    unsigned w = 0;
};

unsigned old_vector(const ConversionRun &run, unsigned block, Block child) { return get_orig_vector(run.copies(), block + tree_link(child).offset); }

// A new P from the default names the old P_2 (or the default's), Q and T; T
// takes the default's level bits.
bool rebuild_p_q_t(ConversionRun &run, unsigned old_r, unsigned entry, OldEntry &old)
{
    old.p = get_orig_vector(run.copies(), old_r + entry_vector_offset(entry));
    const unsigned p = place_default(run, Block::P, entry);
    if (p == 0) return false;
    run.at(Block::P) = p;
    put_new_vector(run.copies(), run.at(Block::R) + entry_vector_offset(entry), p);

    const unsigned p2 = carry_or_default(run, Block::P_2, entry, old_vector(run, old.p, Block::P_2), FULL);
    if (p2 == 0) return false;
    link_new(run, p, Block::P_2, p2);
    const unsigned q = carry_required(run, Block::Q, entry, old_vector(run, old.p, Block::Q), FULL);
    if (q == 0) return false;
    link_new(run, p, Block::Q, q);
    old.t = old_vector(run, old.p, Block::T);
    const unsigned t = carry_required(run, Block::T, entry, old.t, FULL);
    if (t == 0) return false;
    link_new(run, p, Block::T, t);
    run.at(Block::T) = t;
    set_bits(run.work, t + T_FLAGS, get_def_byte(run.copies(), default_block_address(run.copies(), Block::T) + T_FLAGS) & T_LEVEL_BITS);
    return true;
}

// A new U from the default names the old T+8 block as U_3 and the default's
// U_5; T names U and the old T_0A.
bool rebuild_u(ConversionRun &run, unsigned entry, const OldEntry &old)
{
    const unsigned t = run.at(Block::T);
    const unsigned u = place_default(run, Block::U, entry);
    if (u == 0) return false;
    link_new(run, t, Block::U, u);
    const unsigned u3 = carry_required(run, Block::U_3, entry, old_vector(run, old.t, Block::U), BlockTest::id);
    if (u3 == 0) return false;
    link_new(run, u, Block::U_3, u3);
    const unsigned u5 = place_default(run, Block::U_5, entry);
    if (u5 == 0) return false;
    link_new(run, u, Block::U_5, u5);
    update_new_small_checksum(run.copies(), u);

    const unsigned t0a = carry_required(run, Block::T_0A, entry, old_vector(run, old.t, Block::T_0A), BlockTest::id_is,
                                        {T_0A_ID, 0}, OPTIONAL);
    if (run.stopped) return false;
    link_new(run, t, Block::T_0A, t0a);
    update_new_small_checksum(run.copies(), t);
    return true;
}

// The old W_42: copied as it is when W says its entries are 28 bytes long,
// else widened.
unsigned rebuild_w42(ConversionRun &run, unsigned entry, unsigned from, bool wide)
{
    if (from == 0) return 0;
    const TestVerdict verdict = test_block(run.old_copy(), from, BlockTest::large_id_is, Block::W_42,
                                           {W_42_ID, W_42_OTHER_ID});
    if (!verdict.passed) {
        stop_run(run, Block::W_42, entry, from, verdict.why);
        return 0;
    }
    return wide ? place_old(run, Block::W_42, entry, from) : widen_w42(run, entry, from);
}

// The old W, marked as holding 28-byte W_42 entries, names a new W_3E from the
// default (which names the old W+0x3E block), the old W_40 and W_42.
bool rebuild_w(ConversionRun &run, unsigned entry, OldEntry &old)
{
    const unsigned p = run.at(Block::P);
    old.w = old_vector(run, old.p, Block::W);
    const unsigned w = carry_required(run, Block::W, entry, old.w, FULL);
    if (w == 0) return false;
    const bool wide = (get_new_byte(run.copies(), w + W_FLAGS) & W_WIDE_ENTRIES) != 0;
    set_bits(run.work, w + W_FLAGS, W_WIDE_ENTRIES);
    link_new(run, p, Block::W, w);
    update_new_small_checksum(run.copies(), p);

    const unsigned w3e = place_default(run, Block::W_3E, entry);
    if (w3e == 0) return false;
    link_new(run, w, Block::W_3E, w3e);
    const unsigned w3e1a = carry_required(run, Block::W_3E_1A, entry, old_vector(run, old.w, Block::W_3E),
                                          BlockTest::id_is, {W_3E_1A_ID, 0}, OPTIONAL);
    if (run.stopped) return false;
    link_new(run, w3e, Block::W_3E_1A, w3e1a);
    update_new_small_checksum(run.copies(), w3e);

    const unsigned w40 = carry_required(run, Block::W_40, entry, old_vector(run, old.w, Block::W_40), BlockTest::large,
                                        {}, OPTIONAL);
    if (run.stopped) return false;
    link_new(run, w, Block::W_40, w40);
    const unsigned w42 = rebuild_w42(run, entry, old_vector(run, old.w, Block::W_42), wide);
    if (run.stopped) return false;
    link_new(run, w, Block::W_42, w42);
    update_new_small_checksum(run.copies(), w);
    return true;
}

}  // namespace

bool rebuild_entry(ConversionRun &run, unsigned old_r, unsigned entry)
{
    OldEntry old;
    return rebuild_p_q_t(run, old_r, entry, old) && rebuild_u(run, entry, old) && rebuild_w(run, entry, old);
}
