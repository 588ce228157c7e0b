/*
 * Writes the upgrade's begin, step and end marks as notes into the serial trace, through callbacks
 * handed over in one table.
 */
#include "driver/trace_marks.h"

#include <string>

#include "core/upgrade_marks.h"
#include "platform/serial_trace.h"
#include "screens/displays.h"

namespace {

void attempt_begun() { trace_serial_note("attempt begins"); }

void step(int state, const char *words)
{
    // STEP_BEFORE_STATES stands for no state number, so the note gives the words alone.
    if (state == STEP_BEFORE_STATES) trace_serial_note(std::string("step: ") + words);
    else trace_serial_note("step state " + std::to_string(state) + ": " + words);
}

void attempt_ended(int result)
{
    trace_serial_note("attempt ends: result " + std::to_string(result) + " (" + result_words(result) + ")");
}

}  // namespace

void connect_upgrade_marks_to_trace()
{
    UpgradeMarks marks;
    marks.attempt_begun = attempt_begun;
    marks.step = step;
    marks.attempt_ended = attempt_ended;
    upgrade_marks_connect(marks);
}
