// The steps of an upgrade and the states the radio stores, in words: the one
// table the screens, a station's rows, the service log and --summary take
// their words from. The numbering of the six steps the technician counts
// ("step N of 6", the state bar's cells) is core/progress_plan.h's.
#ifndef UPGRADE_UPGRADE_STEPS_H
#define UPGRADE_UPGRADE_STEPS_H

#include "core/progress_plan.h"

// The steps before the radio's stored state is known (the bootstrap, the
// identification) belong to no state.
constexpr int STEP_BEFORE_STATES = -1;

// What a step does, as the upgrading screen and a station's row show it:
// "programming FLASH"; "" for none.
const char *upgrade_step_words(UpgradeStep step);
// What the radio's stored state says has been done: "FLASH erased"; 0 "not
// begun", 6 "finished".
const char *upgrade_state_words(int state);
// What the work of a stored state is, in words that follow "while" (the
// service log's step, the wire trace): "programming FLASH".
const char *state_work_words(int state);
// What the attempt is doing in a step, in the same words: the state's work
// for a step of a stored state, else "starting the radio's loader" (the
// bootstrap and the loader) or "identifying the radio".
const char *attempt_step_words(UpgradeStep step, int state);

#endif
