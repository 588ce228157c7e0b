// Operator screens: every full-screen text, the two progress bars, the busy
// indicator, the warning dialogues, the failure and success screens and their
// tones. Layouts are fixed on the 80 x 25 screen model; the screens know nothing
// of radios. Nothing here fails.
//
// A screen that waits for a key first sounds its tone, then empties the keyboard
// buffer, then blocks for one key: keys struck before or during the tone are
// thrown away. The cursor is hidden by the start-up screen and shown again only
// by set_display_for_exit.
#ifndef SCREENS_DISPLAYS_H
#define SCREENS_DISPLAYS_H

#include <cstdint>
#include <string>

class Screen;
class Keyboard;
class Speaker;

// The console the screens draw on, the keyboard they wait on and the speaker
// they sound. Until attached, they draw on a model nobody renders, take ESC for
// every key and play no tone.
void displays_attach(Screen *screen, Keyboard *keyboard, Speaker *speaker);
Screen &display_screen();

void display_start_up();
void display_start_up_state(uint8_t step);
int display_idle_screen();
void display_upgrading_radio();
void display_upgrade_state(uint8_t state);
void config_busy_display(uint8_t period);
void display_busy();
int display_ext_cp_file_found(const char *serial_number);
void display_corrupted_external_cp();
void display_failure(int code);
void display_success();

// The free row of the success and failure screens, for a line the technician
// must read beside the result (the service log could not be written).
constexpr int SCREEN_NOTE_ROW = 22;
constexpr int SCREEN_NOTE_COLUMN = 5;
// The success screen with a note ("" for none) on its free row.
void display_success(const std::string &note);
// An upgrade the operator declined (201): the success screen's layout and
// tone, its text line "Radio not upgraded: you chose not to continue."; when
// the radio's upgrade record showed state 1 or more, the line below says the
// radio is part-way and must be finished.
void display_not_upgraded(int stored_state, const std::string &note = "");
// The note for a service log that could not be written (errno error).
// written: the line went in, but could not be confirmed on disk.
std::string service_log_note(const char *log_file, int error, bool written = false);

// What the program knows about a failure beyond its code, for the failure
// screen's extra line: the serial device that failed and why, and the packed
// image file the start-up check read.
struct FailureFacts {
    std::string port_device;     // empty: no port failure noted
    int port_error = 0;          // errno of that failure; 0 when the system gave none
    long port_holder_pid = 0;    // a busy port: the program that has it; 0 when not known
    long port_speed_asked = 0;   // a speed (bits/s) the port's driver could not make; 0: none
    long port_speed_given = 0;   // the speed it reported instead
    std::string port_group;      // the group that opens the port to a user who joins it; empty: none
    bool port_group_joined_since_login = false;  // the user is in it, this login is not yet
    std::string image_file;      // the packed image file's name
    long image_file_size = 0;    // the size it must have, in bytes
    long image_file_found_size = -1;  // the size it has now, in bytes; -1: not known
    int image_file_error = 0;    // errno of opening it for reading now, or of the check's read that failed; 0: none
    int directory_error = 0;     // errno of making a file in the current directory now; 0 when it can
    // The -B character of the next slower speed than the service link ran at;
    // 0 when none is slower or no service link was open.
    char slower_speed_option = 0;
    std::string note;            // a line for the screen's free row (SCREEN_NOTE_ROW); empty: none
    std::string read_back_memory;  // the memory whose read-back differed; empty: none noted
    long read_back_address = 0;    // its first differing byte: the radio address,
    int read_back_expected = 0;    // what was written there
    int read_back_found = 0;       // and what was read back
    std::string text_image;      // the S-record file whose conversion last stopped at a line
    int text_image_line = 0;     // that line, from 1; 0 when no conversion stopped at one
    std::string text_image_fault;  // and why
    std::string directory;       // the current directory, where the files are looked for; empty: not known
    std::string link_device;     // the serial device the radio is on; empty: not named in the advice
    int part_way_state = 0;      // the radio's stored upgrade state when it is left part-way (1..5); 0: not
    std::string file_fault_name;   // a file of the directory the upgrade cannot use; empty: none
    std::string file_fault_words;  // what is wrong with it and what to do
};
// The failure screen with one more line, on row 20 (FAILURE_DETAIL_ROW) from
// column 5, that says where and why, or what to do (failure_detail); the rows
// of the plain screen stay as they are.
void display_failure(int code, const FailureFacts &facts);
constexpr int FAILURE_DETAIL_ROW = 20;
constexpr int FAILURE_DETAIL_COLUMN = 5;
constexpr int FAILURE_DETAIL_WIDTH = 76;  // to the last column

// The extra line for a code, at most FAILURE_DETAIL_WIDTH characters; "" for a
// code with nothing to add:
//   27, 28, 43 (the port): "<device>: <reason>[: <what to do>]"; a busy
//       port also names the program that has it: "... has it open (pid 1234)";
//       a speed the adapter cannot make as "cannot run at N bit/s, the adapter gives M"
//   29, 33, 36, 59 (no answer from the radio): check the cable, switch it off and on
//   32, 34 (a garbled or cut reply): check the cable, or the next slower -B speed
//   when there is one
//   20, 40, 100, 101, 102 (the image file, or an S-record file for 20): "<file>:
//     <which check failed>", with the directory searched or the size found
//   213 (read back otherwise): "<memory> at 0x<address>: expected <XX>, found <YY>: ..."
//   25, 26 (an S-record file, when its line is known): "<file>: line <n>: <why>"
//   206 (a file the codeplug step cannot use, when one is named): "<file>: <what
//       is wrong>: <what to do>"
//   a few others: what to do
std::string failure_detail(int code, const FailureFacts &facts);
// A radio left part-way (facts.part_way_state 1..5): the two lines, on rows 18
// and 19 (PART_WAY_ROW) from column 5, that tell the technician how to go on.
constexpr int PART_WAY_ROW = 18;
struct PartWayLines {
    std::string first, second;
};
PartWayLines part_way_lines(int stored_state);
// The words of a port failure's errno, with what to do where that is known
// ("device busy: another program has it open"). A permission refused is
// "permission denied" here; the failure line adds the group to join.
std::string port_error_words(int error);
// The words an attempt's result has on the screen the technician sees: the
// success screen's for 0, a declined upgrade for 201, else the failure
// message.
const char *result_words(int code);
void set_display_for_exit();

// The idle screen's line on row 19 (IDLE_PORT_ROW) from column 6: the serial
// port in use and this program's release, set once the options are read.
constexpr int IDLE_PORT_ROW = 19;
void set_idle_screen_port(const char *port_name, const std::string &device);
std::string idle_port_line(const char *port_name, const std::string &device);

// The upgrading screen's own lines (upgrade_lines.cpp). The wait on row 17 is
// the expected length of the whole upgrade at the link's speed: "Please Wait
// about 3 minutes" for 0 (the default speed, whatever it works out at),
// otherwise the seconds (under 90, to ten) or the minutes.
std::string please_wait_text(long seconds);
void set_expected_upgrade_seconds(long seconds);
// Row 21 (UPGRADE_PROGRESS_ROW): the step under way in words, its percentage
// and the time left of the whole upgrade ("" step words: the line blank;
// seconds_left < 0: not known yet). Only cells that change are drawn, and only
// while the upgrading screen is shown; drawn again with it after a warning.
constexpr int UPGRADE_PROGRESS_ROW = 21;
void display_upgrade_progress(const char *step_words, int percent, long seconds_left);
std::string upgrade_progress_text(const char *step_words, int percent, long seconds_left);
// "m:ss", or "h:mm:ss" from an hour on.
std::string time_left_text(long seconds);
// Row 15 (UPGRADE_RESUME_ROW): "Continuing an interrupted upgrade at step N of
// 6", N the step after the stored state 1..5; 0 takes the line away.
constexpr int UPGRADE_RESUME_ROW = 15;
void display_resumed_upgrade(int stored_state);

// The failure screen's message for a result code, and the column it is shown at.
struct FailureMessage {
    const char *text;
    int column;
};
FailureMessage failure_message(int code);

// Puts the module's counters and remembered lines back to their state at
// start (for tests).
void reset_display_state();

#endif
