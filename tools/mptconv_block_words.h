// The words mptconv puts after the fields of its lines: what a block of the
// external codeplug is, what became of it, and what the layout version means.
#ifndef TOOLS_MPTCONV_BLOCK_WORDS_H
#define TOOLS_MPTCONV_BLOCK_WORDS_H

#include <cstdint>
#include <string>

#include "codeplug/ext_conversion.h"

// What the block of a reported name is ("S_6", "T_4_2#1"): "the block named by
// the vector at T_4+2, of entry 1". A name the codeplug has not got gets none.
std::string block_words(const std::string &reported_name);

// What became of the block: "kept", "damaged (checksum wrong), default put in".
std::string outcome_words(const HandledBlock &block);

// How the conversion treats a codeplug of this layout version.
const char *version_words(uint8_t version);

// The block names explained, for the help text and the manual's reader: one
// name and its words a line, each line starting with indent.
std::string block_names_help(const char *indent);

#endif
