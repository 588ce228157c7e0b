// Shows the progress that the working layers report on the operator screens:
// busy ticks turn the busy indicator, a fraction fills the start-up bar.
#ifndef SCREENS_PROGRESS_DISPLAY_H
#define SCREENS_PROGRESS_DISPLAY_H

#include <cstdint>

void connect_progress_to_screens();
// The start-up bar's step for done of total bytes of the image file checked.
void show_start_up_fraction(int64_t done, int64_t total);

#endif
