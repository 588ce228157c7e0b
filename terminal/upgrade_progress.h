// What mptupg shows while a radio is upgraded, from the progress reports of the
// layers below: the busy spinner, the start-up bar, and on the upgrading
// screen the step in words with its percentage and the time left, redrawn
// about four times a second (and at least once a second while the line is
// quiet), and the line that says an interrupted upgrade is continued.
//
// The percentage of a step that programs an image counts its blocks; the other
// steps go by the time they are expected to take at this link's speed
// (core/progress_plan.h), never past 99 % before the step is over.
#ifndef TERMINAL_UPGRADE_PROGRESS_H
#define TERMINAL_UPGRADE_PROGRESS_H

#include <string>

#include "command/radio_link.h"
#include "core/progress_plan.h"

// The work of an upgrade from the image list: the loader, its extension and
// the largest application (they differ by a few hundred bytes); flash_read_back:
// --verify reads the application back too.
UpgradeWork upgrade_work_from_images(bool flash_read_back = false);

// Connects the screens to the progress reports for an upgrade on the link
// (its service link asked for the settings' speed; the blocks of a programming
// request read from its protocol object), and sets the upgrading screen's
// wait line: at the default speed its own text, else the time the plan gives.
// The link must outlive the connection.
void connect_upgrade_progress(const RadioLink &link, const UpgradeWork &work, bool default_speed);
void disconnect_upgrade_progress();
// Told what every redraw of the upgrading screen shows: the step, its
// percentage and the seconds left (a station's port passes them to its row);
// nullptr for none. Kept across connect and disconnect.
using UpgradeProgressListener = void (*)(UpgradeStep step, int percent, long seconds_left);
void set_upgrade_progress_listener(UpgradeProgressListener listener);

// The step's percentage and the seconds left of the whole upgrade, from the
// fraction of the step done and the seconds since it began.
struct ProgressEstimate {
    int percent = 0;
    long seconds_left = 0;
};
// counted: the fraction comes from blocks sent, so its rate tells the time
// left of the step; otherwise the plan's time does.
ProgressEstimate estimate_progress(UpgradeStep step, double fraction, bool counted, double seconds_in_step,
                                   const UpgradeWork &work, long link_speed);

#endif
