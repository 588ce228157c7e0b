/*
 * Keeps an expected codeplug image together with the report lines for its blocks. Copying
 * overwrites bytes at a given address, while placing appends at end and moves it on. The layout
 * extension relies on this: it stores the current end as a vector just before placing the block
 * that will land there. Changed blocks are resealed one by one, and the header is completed by
 * finish after the last block.
 */
#include "tests/codeplug/ext_expected.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned IDENTITY_ADDRESS = 0x204;
constexpr unsigned DATE_ADDRESS = 0x228;
constexpr unsigned USED_LENGTH = 0x234;

// bits 2-7 of T+3, raised to 1 and limited to 16
uint8_t level_of(uint8_t t3) { return static_cast<uint8_t>(std::min(16, std::max(1, (t3 & 0xFC) >> 2))); }

}  // namespace

std::string entry_name(const std::string &base, unsigned entry) { return base + "#" + std::to_string(entry); }

Expected::Expected(Bytes start, unsigned end_address, const BuiltCodeplug &default_codeplug, std::string identity,
                   Bytes date_bcd)
    : bytes(std::move(start)), end(end_address), def_(default_codeplug), identity_(std::move(identity)),
      date_(std::move(date_bcd))
{
}

void Expected::set_vector(unsigned address, unsigned value)
{
    // High byte first: 0x1234 is stored as 12 34.
    put(address, static_cast<uint8_t>(value >> 8));
    put(address + 1, static_cast<uint8_t>(value));
}

std::string handled_line(const std::string &name, unsigned address, const char *outcome)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %04X %s", name.c_str(), address, outcome);
    return text;
}

void Expected::note(const std::string &name, unsigned address, const char *outcome)
{
    blocks.push_back(handled_line(name, address, outcome));
}

void Expected::mark(const std::string &name, const char *outcome)
{
    for (std::string &line : blocks) {
        // The space after the name keeps S from matching the line of S_4. The part kept is the
        // name, a space and four address digits, so S_6 0400 kept changes only its last word.
        if (line.rfind(name + " ", 0) == 0) line = line.substr(0, name.size() + 5) + " " + outcome;
    }
}

void Expected::copy_bytes_of(const BuiltCodeplug &from, const std::string &name, unsigned to)
{
    // The block must exist in the source; optional ones are checked by the caller.
    const BuiltBlock &b = *from.find(name);
    for (unsigned i = 0; i < b.extent; ++i) put(to + i, from.byte(b.address + i));
}

void Expected::copy_block(const BuiltCodeplug &from, const std::string &name, unsigned to,
                          const std::string &reported, const char *outcome)
{
    copy_bytes_of(from, name, to);
    note(reported, to, outcome);
}

unsigned Expected::place(const BuiltCodeplug &from, const std::string &name, const std::string &reported,
                         const char *outcome)
{
    // Taken before end moves, since this is the address the caller writes into the parent's
    // vector.
    const unsigned at = end;
    copy_block(from, name, at, reported, outcome);
    end += from.find(name)->extent;
    return at;
}

void Expected::stamp()
{
    // Changes header bytes without sealing, so the header checksum is stale until the caller seals
    // it or calls finish.
    for (size_t i = 0; i < identity_.size(); ++i) put(IDENTITY_ADDRESS + static_cast<unsigned>(i), identity_[i]);
    for (size_t i = 0; i < date_.size(); ++i) put(DATE_ADDRESS + static_cast<unsigned>(i), date_[i]);
    put(DATE_ADDRESS + 5, 6);
}

void Expected::extend(unsigned s, unsigned s8, const std::vector<EntryBlocks> &entries)
{
    const unsigned def_s = def_.address("S");
    for (unsigned offset : {0x02u, 0x0Cu, 0x0Du}) put(s + offset, def_.byte(def_s + offset));
    seal(s);
    // X is placed next, so end is already its address; placing anything in between would make the
    // vector wrong.
    set_vector(s8 + 8, end);
    seal(s8);
    const unsigned x = place(def_, "X", "X");
    // end has moved past X and is now the address X_4 will get.
    set_vector(x + 4, end);
    seal(x);
    place(def_, "X_4", "X_4");
    for (unsigned i = 0; i < entries.size(); ++i) extend_entry(i, entries[i]);
}

void Expected::extend_entry(unsigned i, const EntryBlocks &at)
{
    const unsigned q3 = place(def_, "Q_3#0", entry_name("Q_3", i));
    // Q's four bytes must move into Q_3 first, because the lines below overwrite them with the
    // vector to Q_3 and two zeros.
    for (unsigned k = 0; k < 4; ++k) put(q3 + 3 + k, get(at.q + 3 + k));
    seal(q3);
    set_vector(at.q + 3, q3);
    put(at.q + 5, 0);
    put(at.q + 6, 0);
    // Q_3 is placed by now, so this is the address of Q_38.
    set_vector(at.q + 0x38, end);
    seal(at.q);
    const unsigned q38 = place(def_, "Q_38#0", entry_name("Q_38", i));
    // T+3 is split before it is cleared: 0x15 gives level 5 here and low bits 1 for T_4_2. A level
    // of 0 becomes 1, and 63 becomes 16.
    put(q38 + 0x0A, level_of(get(at.t + 3)));
    seal(q38);

    const uint8_t low_bits = get(at.t + 3) & 0x03;
    put(at.t + 3, 0);
    set_vector(at.t + 4, end);
    seal(at.t);
    const unsigned t4 = place(def_, "T_4#0", entry_name("T_4", i));
    // T_4 gets two vectors, each taken from end just before its block is placed, and can be sealed
    // only after the second.
    set_vector(t4 + 2, end);
    const unsigned t42 = place(def_, "T_4_2#0", entry_name("T_4_2", i));
    put(t42 + 3, low_bits);
    seal(t42);
    set_vector(t4 + 0x0B, end);
    seal(t4);
    place(def_, "T_4_0B#0", entry_name("T_4_0B", i));
}

unsigned Expected::widen_w42(const BuiltCodeplug &old, const std::string &name, const std::string &reported)
{
    const BuiltBlock &b = *old.find(name);
    const unsigned length = old.vector(b.address);
    const unsigned count = old.byte(b.address + 3);
    // The length counts two bytes besides the entries. Three entries of 14 bytes give 44, which
    // becomes 86, and the block takes 90 bytes in all.
    const unsigned widened = 2 * (length - 2) + 2;
    const unsigned at = end;
    // Clearing first leaves the second 14 bytes of each widened entry 0.
    for (unsigned i = 0; i < widened + 4; ++i) put(at + i, 0);
    set_vector(at, widened);
    put(at + 2, old.byte(b.address + 2));
    put(at + 3, static_cast<uint8_t>(count));
    for (unsigned k = 0; k < count; ++k) {
        // Entry 1 moves from offsets 18 to 31 to offsets 32 to 45; 46 to 59 stay 0.
        for (unsigned j = 0; j < 14; ++j) put(at + 4 + 28 * k + j, old.byte(b.address + 4 + 14 * k + j));
    }
    seal_large(at);
    note(reported, at, "kept");
    end += widened + 4;
    return at;
}

void Expected::finish()
{
    // Must follow the last placed block, and precede the seal because the length lies in the
    // header.
    set_vector(USED_LENGTH, end - CODEPLUG_BASE);
    seal(CODEPLUG_BASE);
}
