// The radio's internal EEPROM kept in the archive before the upgrade converts
// it (upgrade/codeplug_archive.h), so that the whole personalisation of every
// radio stays on the PC, not only its codeplug.
//
// It is kept only while what was read is still the original: by an attempt
// that begins the upgrade (state 0, going on to state 1), or that resumes it in
// state 1 or 2. The one byte the upgrade may have changed by then is the IRB
// checksum it spoils; the archived copy holds it right. An attempt that begins
// in state 3 may find the internal EEPROM half converted by the attempt cut
// short, and one in state 4 or later finds it converted: neither keeps it.
#ifndef UPGRADE_INTERNAL_EE_ORIGINAL_H
#define UPGRADE_INTERNAL_EE_ORIGINAL_H

#include "upgrade/upgrade_session.h"

// Called after the identification, before the first state runs. 0 (also when
// nothing is to be kept); 206 or 209 of the archive, before anything of this
// attempt reaches the radio.
int keep_internal_ee_original(const UpgradeSession &session);

#endif
