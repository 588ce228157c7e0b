// mptconv external and the archive codeplugs/: the internal EEPROM archived
// beside an archived codeplug, whether a saved internal EEPROM and a saved
// codeplug are of one radio, and where the archive keeps a codeplug's original.
// Refusals say what is wrong on standard error and give RESULT 206.
#ifndef TOOLS_MPTCONV_ARCHIVE_ENTRY_H
#define TOOLS_MPTCONV_ARCHIVE_ENTRY_H

#include <cstdio>
#include <string>

#include "codeplug/memory_copies.h"

// The internal EEPROM archived with the codeplug entry old (orig_ext_ee holds
// it) into internal_ee; the line "INTERNAL <file> - ..." on report. 0 or 206:
// none archived before it, or only another radio's.
int load_archived_internal_ee(const char *old, MemoryCopies &copies, FILE *report);

// 0 when the internal EEPROM (from the file internal) and the codeplug (from
// old) carry one radio's identity (serial and model number); 206 otherwise.
int check_one_radio(const char *internal, const char *old, const MemoryCopies &copies);

// Where the archive keeps the original of the codeplug in orig_ext_ee as the
// upgrade would archive it (with the identity of internal_ee): old itself when
// it is an archive entry, else a file of codeplugs/ here with the same bytes;
// empty when none does.
std::string archived_original(const char *old, const MemoryCopies &copies);

#endif
