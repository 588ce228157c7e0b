// What became of a radio, as its latest attempt and the upgrade state its
// radio last stored tell: one outcome, decided in one place, for the depot's
// records and for scripts reading them.
#ifndef SERVICELOG_ATTEMPT_OUTCOME_H
#define SERVICELOG_ATTEMPT_OUTCOME_H

enum class Outcome {
    upgraded,
    upgraded_with_default_codeplug,  // 207: the personalisation did not convert
    already_upgraded,                // 210: found upgraded, nothing done
    declined,                        // 201: the operator said no
    part_way,                        // an upgrade state 1 to 5 stored in the radio
    refused,                         // 202 to 205, 211: the radio was refused
    failed,                          // any other code
    stopped_by_operator,             // 214: a signal stopped the exchange
};

// The attempt's result code, the newest upgrade state any of the radio's
// attempts stored (-1: none told), and whether the attempt reached the
// finished state.
Outcome outcome_of_attempt(int result, int stored_state, bool finished);

// The outcome's stable name for scripts: "upgraded", "upgraded_with_default_codeplug",
// "already_upgraded", "declined", "part_way", "refused", "failed", "stopped_by_operator".
const char *outcome_name(Outcome outcome);

#endif
