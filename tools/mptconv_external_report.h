// The report of mptconv external: one line per thing found, its keyword and
// fields first (scripts read those), then words for the technician.
//
//   VERSION <hex> layout 0x<hex>: <how this layout is converted>
//   BLOCK <name> <address> <kept|converted|damaged|placed|failed> ... - <what the block is>
//   END <address> - the used area ...                        (converted)
//   UNCONVERTIBLE <name> <address> <why> - <what the block is> (207)
//   SUMMARY personalisation kept: <n> entries ...  |  SUMMARY unconvertible: ...
//                                   (... the original stays archived at <file>)
#ifndef TOOLS_MPTCONV_EXTERNAL_REPORT_H
#define TOOLS_MPTCONV_EXTERNAL_REPORT_H

#include <cstdio>
#include <string>

#include "codeplug/ext_conversion.h"

// archived: the archive's file that keeps the codeplug's original (empty: none).
void print_conversion_report(FILE *report, const ExtConversion &conversion, const std::string &archived = "");

// What OUT holds: the converted used area, or (unconvertible) the default
// codeplug of size bytes that goes in instead.
std::string converted_out_meaning(const ExtConversion &conversion);
std::string default_out_meaning(unsigned size);

#endif
