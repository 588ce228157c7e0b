/*
 * Turns block names, outcomes and layout versions into phrases for the report and the help text. A
 * reported name is cut at its '#', and the part before it is looked up first among the blocks with
 * words of their own, then among those whose words can be worked out from the name. A name found
 * in neither gives an empty string, which callers take as "add no words". The tables are constant
 * and nothing is remembered between calls.
 */
#include "tools/mptconv_block_words.h"

#include <cstdio>

#include "codeplug/ext_layout.h"

namespace {

// A name X_nn is the block named by the vector at X + 0xnn; the others have a
// name of their own. Each row: the name, what it is.
struct BlockWords {
    const char *name;
    const char *words;
};

// Lookup is by exact name, and the help text lists the rows in this order. Names of up to eight
// characters keep its columns aligned.
const BlockWords BLOCKS[] = {
    {"HDR", "header: radio identity, conversion date, layout version, used length"},
    {"C1", "fixed block 1 (header vector 0x23B), always the new software's"},
    {"C2", "fixed block 2 (header vector 0x247), always the new software's"},
    {"C3", "fixed block 3 (header vector 0x249), always the new software's"},
    {"R", "root of the personalisation: the entry count, a vector to each P"},
    {"S", "named by the vector at R+2; vectors to S_4, S_6 and S_8"},
    {"S_8", "named by the vector at S+8; its vector at S_8+8 names X"},
    {"X", "named by S_8+8: 16 flagged three-byte entries, new in layout 0x36"},
    {"P", "the entry's own block (vector at R+6+2i); vectors to P_2, Q, T, W"},
    {"T", "named by the vector at P+6; T+3 holds a level and two flag bits"},
    {"W", "named by the vector at P+8; bit 2 of W+0x1F: 28-byte W_42 entries"},
    {"U_5", "the large block named by the vector at U+5"},
    {"T_0A", "optional (id 0x8A), named by the vector at T+0x0A"},
    {"T_4_0B", "optional, named by the vector at T_4+0x0B"},
    {"W_3E_1A", "optional (id 0x85), named by the vector at W_3E+0x1A"},
    {"W_40", "optional large block, named by the vector at W+0x40"},
    {"W_42", "optional large block, named by the vector at W+0x42: 28-byte entries"},
};

// The blocks that are named by a vector and said nothing more of.
const char *const BY_VECTOR[] = {"S_4", "S_6", "X_4", "P_2", "Q", "Q_3", "Q_38", "T_4", "T_4_2", "U", "U_3", "W_3E"};

// "T_4_2" -> "the block named by the vector at T_4+2"; offsets of two hex
// digits are written 0xnn, as the layout writes them. The entry's blocks
// right below P and T are named by P+4 (Q) and T+8 (U).
std::string named_by_vector(const std::string &name)
{
    // Q and U have no underscore to split at: rfind would return npos and the whole name would
    // become both parent and offset. They must be answered before the split.
    if (name == "Q") return "the block named by the vector at P+4";
    if (name == "U") return "the block named by the vector at T+8";
    // Only the last underscore separates the offset, so a deeper parent stays whole: "W_3E" gives
    // "W+0x3E", and "T_4" gives "T+4" without the prefix.
    const size_t last = name.rfind('_');
    const std::string parent = name.substr(0, last);
    std::string offset = name.substr(last + 1);
    if (offset.size() > 1) offset = "0x" + offset;
    return "the block named by the vector at " + parent + "+" + offset;
}

std::string words_of_base(const std::string &base)
{
    for (const BlockWords &b : BLOCKS) {
        if (base == b.name) return b.words;
    }
    for (const char *name : BY_VECTOR) {
        if (base == name) return named_by_vector(base);
    }
    return "";
}

}  // namespace

std::string block_words(const std::string &reported_name)
{
    // Without a '#', find returns npos and substr takes the whole name. "T_4_2#1" becomes "entry
    // 1: the block named by the vector at T_4+2"; an unknown name stays empty, with no entry
    // prefix.
    const size_t hash = reported_name.find('#');
    const std::string words = words_of_base(reported_name.substr(0, hash));
    if (words.empty() || hash == std::string::npos) return words;
    return "entry " + reported_name.substr(hash + 1) + ": " + words;
}

std::string outcome_words(const HandledBlock &block)
{
    switch (block.outcome) {
    case BlockOutcome::kept: return "kept";
    case BlockOutcome::converted: return "converted (the new software's block, from the default codeplug)";
    case BlockOutcome::damaged: return "damaged (" + block.why + "), default put in";
    case BlockOutcome::placed: return "placed (taken from the default codeplug)";
    case BlockOutcome::failed: return "failed (" + block.why + ")";
    }
    // Reached only by a value that has no case above.
    return block_outcome_name(block.outcome);
}

const char *version_words(uint8_t version)
{
    if (version < FIRST_IN_PLACE_VERSION)
        return "one of the earliest layouts, rebuilt on the default codeplug with the personalisation carried over";
    // This exact match must stand before the range test below, or the version would be described
    // as converted in place. The last sentence has no upper limit: it serves NEW_LAYOUT_VERSION
    // and everything above it.
    if (version == UNCONVERTIBLE_VERSION) return "a layout that has no conversion";
    if (version < NEW_LAYOUT_VERSION) return "converted in place, then extended to layout 0x36";
    return "converted in place, the blocks of layout 0x36 tested again";
}

std::string block_names_help(const char *indent)
{
    std::string text;
    auto line = [&](const std::string &name, const std::string &words) {
        char head[16];
        std::snprintf(head, sizeof head, "%-8s ", name.c_str());
        text += indent + std::string(head) + words + "\n";
    };
    for (const BlockWords &b : BLOCKS) line(b.name, b.words);
    line("Q, U", "named by the vectors at P+4 and T+8");
    line("X_nn", "the block named by the vector at X+0xnn (S_6: S+6, Q_38: Q+0x38)");
    line("NAME#i", "the block of entry i (P#0, T_4_2#1)");
    return text;
}
