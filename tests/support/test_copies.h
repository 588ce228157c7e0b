// The radio's memory copies of a test program, and the names the code gives
// each of them, so that a test can fill and read them as the upgrade does.
#ifndef TESTS_SUPPORT_TEST_COPIES_H
#define TESTS_SUPPORT_TEST_COPIES_H

#include "codeplug/memory_copies.h"

inline MemoryCopies test_copies;
inline unsigned char (&internal_ee)[INTERNAL_EE_SIZE] = test_copies.internal_ee;
inline unsigned char (&orig_ext_ee)[EXT_EE_SIZE] = test_copies.orig_ext_ee;
inline unsigned char (&def_ext_ee)[EXT_EE_SIZE] = test_copies.def_ext_ee;
inline unsigned char (&new_ext_ee)[EXT_EE_SIZE] = test_copies.new_ext_ee;

#endif
