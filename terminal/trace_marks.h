// The attempt's marks written into the wire trace, so that its bytes read as
// the story of each attempt:
//   <t> attempt begins
//   <t> step: starting the radio's loader       the steps before the stored state
//   <t> step state 2: programming FLASH          the work of upgrade state 2
//   <t> attempt ends: result 0 (<words of the screen>)
// A mark for each step the record's words change at; every event goes on to
// the observer it watches beside.
#ifndef TERMINAL_TRACE_MARKS_H
#define TERMINAL_TRACE_MARKS_H

#include <string>

#include "upgrade/attempt_observer.h"

class TraceMarks : public ForwardingObserver {
public:
    explicit TraceMarks(AttemptObserver &next) : ForwardingObserver(next) {}
    void attempt_begun() override;
    void step_begun(UpgradeStep step, int state) override;
    void attempt_ended(const AttemptRecord &record) override;

private:
    std::string last_words_;  // of the last step marked in this attempt
};

#endif
