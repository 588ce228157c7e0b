// Shows the progress that the working layers report on the operator screens:
// busy ticks turn the busy indicator, a fraction fills the start-up bar.
#ifndef SCREENS_PROGRESS_DISPLAY_H
#define SCREENS_PROGRESS_DISPLAY_H

void connect_progress_to_screens();

#endif
