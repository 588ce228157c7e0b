/*
 * Passes each mark to the matching callback of one shared, copied set; a callback left null drops
 * its own mark alone.
 */
#include "core/upgrade_marks.h"

namespace {
UpgradeMarks connected;
}

void upgrade_marks_connect(const UpgradeMarks &marks)
{
    connected = marks;
}

void mark_attempt_begun()
{
    if (connected.attempt_begun) connected.attempt_begun();
}

void mark_step(int state, const char *words)
{
    if (connected.step) connected.step(state, words);
}

void mark_attempt_ended(int result)
{
    if (connected.attempt_ended) connected.attempt_ended(result);
}
