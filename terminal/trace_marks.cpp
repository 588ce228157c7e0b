#include "terminal/trace_marks.h"

#include "platform/serial_trace.h"
#include "screens/displays.h"
#include "upgrade/upgrade_steps.h"

void TraceMarks::attempt_begun()
{
    last_words_.clear();
    trace_serial_note("attempt begins");
    ForwardingObserver::attempt_begun();
}

void TraceMarks::step_begun(UpgradeStep step, int state)
{
    // The loader after the bootstrap, the codeplug programmed after it was
    // saved: parts of a step the trace has marked already.
    const std::string words = attempt_step_words(step, state);
    if (words != last_words_) {
        last_words_ = words;
        if (state == STEP_BEFORE_STATES) trace_serial_note("step: " + words);
        else trace_serial_note("step state " + std::to_string(state) + ": " + words);
    }
    ForwardingObserver::step_begun(step, state);
}

void TraceMarks::attempt_ended(const AttemptRecord &record)
{
    trace_serial_note("attempt ends: result " + std::to_string(record.result) + " (" + result_words(record.result) +
                      ")");
    ForwardingObserver::attempt_ended(record);
}
