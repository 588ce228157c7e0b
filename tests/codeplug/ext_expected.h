// An expected codeplug image, written by the test from the layout's rules: a
// copy of the bytes it starts from, `end`, and the lines of the blocks the
// conversion should report, with steps named as the radio's layout names them.
// Checksums come from the builder's own sealing, never from the product.
#ifndef TESTS_CODEPLUG_EXT_EXPECTED_H
#define TESTS_CODEPLUG_EXT_EXPECTED_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim/codeplug_builder.h"

using Bytes = std::vector<uint8_t>;

struct EntryBlocks {
    unsigned q;
    unsigned t;
};

class Expected {
public:
    Expected(Bytes start, unsigned end_address, const BuiltCodeplug &default_codeplug, std::string identity,
             Bytes date_bcd);

    uint8_t get(unsigned address) const { return bytes.at(address - CODEPLUG_BASE); }
    void put(unsigned address, uint8_t value) { bytes.at(address - CODEPLUG_BASE) = value; }
    unsigned vector(unsigned address) const { return (get(address) << 8) | get(address + 1); }
    void set_vector(unsigned address, unsigned value);
    void seal(unsigned address) { seal_small_block(bytes, address); }
    void seal_large(unsigned address) { seal_large_block(bytes, address); }

    // A report line "NAME ADDR outcome".
    void note(const std::string &name, unsigned address, const char *outcome);
    // Changes the outcome of the line already noted for name.
    void mark(const std::string &name, const char *outcome);
    // Copies block name of from (its whole extent) to address `to`.
    void copy_bytes_of(const BuiltCodeplug &from, const std::string &name, unsigned to);
    // The same, noted.
    void copy_block(const BuiltCodeplug &from, const std::string &name, unsigned to, const std::string &reported,
                    const char *outcome);
    // The same at end, which moves past it; returns its address.
    unsigned place(const BuiltCodeplug &from, const std::string &name, const std::string &reported,
                   const char *outcome = "placed");

    // Identity at 0x204, the date in packed BCD at 0x228, 6 at 0x22D.
    void stamp();
    // The layout extension from end: S takes the default's bytes 2, 0x0C and
    // 0x0D; S_8 names a new X, X a new X_4; each entry gets Q_3, Q_38, T_4,
    // T_4_2 and T_4_0B.
    void extend(unsigned s, unsigned s8, const std::vector<EntryBlocks> &entries);
    // The old W_42 `name` of old, its 14-byte entries widened to 28, at end.
    unsigned widen_w42(const BuiltCodeplug &old, const std::string &name, const std::string &reported);
    // The used length and the header checksum.
    void finish();

    Bytes bytes;
    unsigned end;
    std::vector<std::string> blocks;

private:
    void extend_entry(unsigned entry, const EntryBlocks &at);

    const BuiltCodeplug &def_;
    std::string identity_;
    Bytes date_;
};

// The report line "NAME ADDR outcome".
std::string handled_line(const std::string &name, unsigned address, const char *outcome);

// "T_4_2" for entry 1 reads "T_4_2#1".
std::string entry_name(const std::string &base, unsigned entry);

#endif
