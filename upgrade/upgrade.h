// Taking one radio through the upgrade: bootstrap its controller, start the
// loader and its extension, read the internal EEPROM, and step through the
// upgrade states that the radio itself keeps.
#ifndef UPGRADE_UPGRADE_H
#define UPGRADE_UPGRADE_H

#include "upgrade/radio_data.h"

class RadioLink;

// The whole upgrade of the radio on the link; 0 only when it was carried out.
// What the attempt found and did is in last_attempt_record()
// (upgrade/attempt_record.h) when it returns.
int upgrade_radio(RadioLink &link);
// Bootstrap download of the loader, then the service protocol and the loader
// extension at the link speed chosen with -B.
int bootstrap_radio(RadioLink &link);
// Reads the radio's internal EEPROM into internal_ee.
int read_internal_ee_to_ram(RadioLink &link);

#endif
