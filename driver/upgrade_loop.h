// The loop over radios, and the orderly exit.
#ifndef DRIVER_UPGRADE_LOOP_H
#define DRIVER_UPGRADE_LOOP_H

// Idle screen, then one upgrade per key until ESC.
void upgrade_loop();
// Releases the protocol object (closing its port) and restores the screen.
void tidy_up_before_exit();

#endif
