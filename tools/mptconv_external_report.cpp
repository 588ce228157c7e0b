/*
 * Turns a finished conversion into report lines and changes nothing in it. The block lines follow
 * the order of the conversion's list, then comes the END or UNCONVERTIBLE line, and last the
 * summary, which walks the same list again to count entries and gather the damaged blocks. The two
 * meaning functions stand apart from this: they print nothing and only build the words the caller
 * puts on its OUT line.
 */
#include "tools/mptconv_external_report.h"

#include <vector>

#include "codeplug/memory_copies.h"
#include "tools/mptconv_block_words.h"

namespace {

std::string with_words(const std::string &head, const std::string &name)
{
    const std::string words = block_words(name);
    return words.empty() ? head : head + " - " + words;
}

// Pads to at least four digits, so 0x200 comes out as 0200 and the address column keeps its width.
std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Entries are counted by their P blocks: each entry has exactly one.
unsigned entries_of(const ExtConversion &c)
{
    unsigned entries = 0;
    // A search from position 0 can match only at the start, which makes this a prefix test: P#3
    // counts, T_4_2#1 does not.
    for (const HandledBlock &b : c.blocks) entries += b.name.rfind("P#", 0) == 0 ? 1 : 0;
    return entries;
}

std::string counted(unsigned n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void print_summary(FILE *report, const ExtConversion &c, const std::string &archived)
{
    if (!c.converted) {
        // A layout without a conversion fails no block of its own.
        const bool block_failed = !c.blocks.empty() && c.blocks.back().outcome == BlockOutcome::failed;
        // Name and address are given only when the list ends in a failed block; otherwise the
        // reason stands alone. The test for an empty list has to come first, because back() on an
        // empty vector is undefined.
        const std::string because =
            block_failed ? c.failed_block + " at " + hex4(c.failed_address) + " failed (" + c.why + ")" : c.why;
        const std::string fate = archived.empty()
                                     ? "the radio's personalisation is lost"
                                     : "the radio's personalisation is not carried over; its original stays archived "
                                       "at " + archived;
        std::fprintf(report, "SUMMARY unconvertible: the default codeplug goes in, because %s; %s\n",
                     because.c_str(), fate.c_str());
        return;
    }
    std::vector<std::string> damaged;
    for (const HandledBlock &b : c.blocks) {
        if (b.outcome == BlockOutcome::damaged) damaged.push_back(b.name);
    }
    std::string line = "personalisation kept: " + counted(entries_of(c), "entry", "entries");
    if (!damaged.empty()) {
        line += "; " + counted(static_cast<unsigned>(damaged.size()), "block", "blocks") +
                " damaged, the default codeplug's put in:";
        for (const std::string &name : damaged) line += " " + name;
    }
    std::fprintf(report, "SUMMARY %s\n", line.c_str());
}

}  // namespace

void print_conversion_report(FILE *report, const ExtConversion &c, const std::string &archived)
{
    std::fprintf(report, "VERSION %02X layout 0x%02X: %s\n", c.version, c.version, version_words(c.version));
    for (const HandledBlock &b : c.blocks) {
        const std::string head = "BLOCK " + b.name + " " + hex4(b.address) + " " + outcome_words(b);
        std::fprintf(report, "%s\n", with_words(head, b.name).c_str());
    }
    // The end address is exclusive: with 0x0A00 the line shows 0x0200-0x09FF and 2048 bytes.
    if (c.converted) {
        std::fprintf(report, "END %04X - the used area 0x%04X-0x%04X, %u bytes\n", c.end, EXT_EE_BASE, c.end - 1,
                     c.end - EXT_EE_BASE);
    } else {
        // When the failed name is no block of the codeplug, block_words gives nothing and the line
        // ends after the reason, without a dash.
        const std::string head = "UNCONVERTIBLE " + c.failed_block + " " + hex4(c.failed_address) + " " + c.why;
        std::fprintf(report, "%s\n", with_words(head, c.failed_block).c_str());
    }
    print_summary(report, c, archived);
}

std::string converted_out_meaning(const ExtConversion &c)
{
    return "the converted codeplug, radio addresses 0x" + hex4(EXT_EE_BASE) + "-0x" + hex4(c.end - 1) +
           ", as the upgrade writes it to new_ext.img and programs it";
}

// The last address printed is inclusive: 0x1000 bytes from 0x0200 end at 0x11FF. A size of 0 would
// put it below the start.
std::string default_out_meaning(unsigned size)
{
    return "the default codeplug with this radio's identity and the date, radio addresses 0x" + hex4(EXT_EE_BASE) +
           "-0x" + hex4(EXT_EE_BASE + size - 1) + ", which the upgrade programs in place of the old one";
}
