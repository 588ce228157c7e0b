// What became of an attempt, decided once from its facts: the screens, a
// station's row and totals, the service log and --summary all take it from
// here.
//
//   upgraded               finished with the radio's own codeplug converted
//   upgraded_default       finished, with the default codeplug in place of
//                          one that did not convert (logged as 207)
//   already_upgraded       210: FLASH held the new application and the radio
//                          was whole; nothing was changed. Neither a refusal
//                          nor a new upgrade: the radio is done.
//   declined               201: the technician chose not to go on
//   stopped                214: the operator's stop ended it between frames
//   part_way               failed after the radio stored a state 1..5: the
//                          next attempt goes on at step state + 1
//   refused                nothing changed: the radio is not one to upgrade
//                          now (201..205, 211, 215)
//   failed                 any other code, nothing stored in the radio
// declined and stopped keep the stored state: a radio already part-way stays so.
#ifndef UPGRADE_ATTEMPT_OUTCOME_H
#define UPGRADE_ATTEMPT_OUTCOME_H

#include "upgrade/attempt_record.h"

enum class OutcomeKind { upgraded, upgraded_default, already_upgraded, declined, stopped, part_way, refused, failed };

struct Outcome {
    OutcomeKind kind = OutcomeKind::failed;
    int code = 0;    // the code the service log gives the attempt (207 for upgraded_default)
    int state = -1;  // the radio's stored state at the end; -1: not read

    // Whether the radio is left with a stored state to go on from (1..5).
    bool part_way() const;
    // The step (1..6) the next attempt goes on with; 0 when not part-way.
    int step() const;
    // The radio holds the upgrade (upgraded, either way, or already).
    bool radio_upgraded() const;
};

// The facts an outcome is decided from: what an attempt's record holds, and
// what a service log line or a station's report carries of it.
struct AttemptFacts {
    int result = 0;         // the attempt's code; 207 for finished with the default codeplug
    int state_reached = -1;  // the last stored state it left; -1: not read
};

Outcome outcome_of(const AttemptFacts &facts);
// From the record as upgrade_radio leaves it.
Outcome outcome_of(const AttemptRecord &record);
// The code the service log has for the record: 207 for a radio finished with
// the default codeplug, else its result.
int logged_code(const AttemptRecord &record);
// The outcome's stable name, for scripts reading the depot's records:
// "upgraded", "upgraded_with_default_codeplug", "already_upgraded",
// "declined", "stopped_by_operator", "part_way", "refused", "failed".
const char *outcome_name(OutcomeKind kind);
// Codes that say the radio is not one to upgrade now (nothing changed in it).
bool is_refusal(int code);

#endif
