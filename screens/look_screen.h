// The inspection's screen: what a look at the radio found and what the upgrade
// would do with it, on a screen of its own (80 x 25), until a key.
//   row 2       title
//   rows 4-22   the lines given, from column 2, each cut at 78 characters
//   row 24      the prompt
#ifndef SCREENS_LOOK_SCREEN_H
#define SCREENS_LOOK_SCREEN_H

#include <string>
#include <vector>

constexpr const char *INSPECTION_TITLE = "RADIO INSPECTED - NOTHING WAS WRITTEN TO IT";
constexpr int INSPECTION_FIRST_ROW = 4;
constexpr int INSPECTION_LAST_ROW = 22;

// While the radio is read: the title and that nothing is written to it.
void display_inspecting_radio();
// Draws the lines (those past row 22 are left out), sounds the tone and waits
// for a key.
void display_inspection(const std::vector<std::string> &lines);

#endif
