// Taking one radio through the upgrade: bootstrap its controller, start the
// loader and its extension, read the internal EEPROM, and step through the
// upgrade states that the radio itself keeps.
#ifndef UPGRADE_UPGRADE_H
#define UPGRADE_UPGRADE_H

#include "upgrade/upgrade_session.h"

class AttemptObserver;
class RadioLink;

// The whole upgrade of the radio on the link, in a session begun afresh,
// watched by observer from its beginning to its end; 0 only when it was
// carried out. What the attempt found and did is in session.record when it
// returns (upgrade/attempt_outcome.h says what became of it).
int upgrade_radio(RadioLink &link, UpgradeSession &session, AttemptObserver &observer);
// Bootstrap download of the loader, then the service protocol and the loader
// extension at the link speed chosen with -B; the observer (none: nobody) is
// told when the loader's step begins.
int bootstrap_radio(RadioLink &link, AttemptObserver *observer = nullptr);
// The opening of the loader's download as a probe of the port: 0 when a
// controller in bootstrap mode answered, and the next bootstrap_radio goes on
// with that download (RadioLink::probe_bootstrap).
int probe_with_bootstrap(RadioLink &link);
// Reads the radio's internal EEPROM into internal_ee of the copies.
int read_internal_ee_to_ram(RadioLink &link, MemoryCopies &copies);

#endif
