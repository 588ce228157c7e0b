// The upgrade session of a test program, and the names the code gives its
// parts, so that a test can set up and read a radio's copies and data as the
// upgrade does.
#ifndef TESTS_SUPPORT_TEST_SESSION_H
#define TESTS_SUPPORT_TEST_SESSION_H

#include "upgrade/upgrade_session.h"

inline UpgradeSession test_session;
inline unsigned char (&internal_ee)[INTERNAL_EE_SIZE] = test_session.copies.internal_ee;
inline unsigned char (&orig_ext_ee)[EXT_EE_SIZE] = test_session.copies.orig_ext_ee;
inline RADIO_DATA &radio_data = test_session.radio_data;

#endif
