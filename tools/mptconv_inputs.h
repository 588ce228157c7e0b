// The files mptconv reads, each refused with words that say what is wrong with
// it (missing, not a regular file, the size found against the size needed) and
// RESULT 206, or for the packed image file the code of its start-up check.
#ifndef TOOLS_MPTCONV_INPUTS_H
#define TOOLS_MPTCONV_INPUTS_H

#include <string>

#include "codeplug/memory_copies.h"

// A saved memory image of exactly size bytes into buffer; what names it in the
// words ("a saved internal EEPROM").
int load_saved_image(const char *path, const char *what, unsigned char *buffer, unsigned size);

// From a simulated radio's memory file: its internal EEPROM into internal_ee
// of the copies and, with codeplug, its external codeplug into orig_ext_ee.
int load_memory_file(const char *path, MemoryCopies &copies, bool codeplug);

// The packed image file checked as at start-up, then its default codeplug into
// def_ext_ee of the copies; size is the row's length. The option that names
// the file is --image.
int load_checked_default_codeplug(const std::string &image, MemoryCopies &copies, unsigned &size);

#endif
