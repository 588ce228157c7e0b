// mptupg --inspect: one look at the radio per key on the idle screen, nothing
// written to it (upgrade/radio_look.h), its findings on a screen of their own
// until a key, and a line in the service log for each (words "inspected").
#ifndef TERMINAL_LOOK_LOOP_H
#define TERMINAL_LOOK_LOOP_H

#include <string>
#include <vector>

#include "upgrade/attempt_observer.h"
#include "upgrade/radio_look.h"
#include "upgrade/upgrade_session.h"

class RadioLink;

// Idle screen, then one inspection per key on the link until ESC or the
// operator's stop.
void inspect_loop(RadioLink &link, UpgradeSession &session, AttemptObserver &observer);

// Inspects the radio and appends its line to the service log; note: what
// went wrong with the log ("": nothing). Returns the inspection's result.
int inspect_and_log(RadioLink &link, UpgradeSession &session, Inspection &inspection, std::string &note,
                    AttemptObserver &observer);

// The inspection's screen lines, each within 78 columns.
std::vector<std::string> inspection_lines(const Inspection &inspection);

// A station row's words: what the upgrade would do and, when it reaches the
// codeplug, whether that converts ("would start the upgrade; codeplug
// converts"), within 66 columns where the words allow.
std::string station_inspection_words(const Inspection &inspection);

// Why the upgrade would refuse the radio, in a few words ("" for none).
std::string refusal_reason(const Inspection &inspection);

#endif
