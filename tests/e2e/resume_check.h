// An upgrade interrupted at a chosen point and then started again on the same
// PC, in the same directory, until the radio is finished: it must end exactly
// as an upgrade never interrupted (the header's date and time aside).
//
// The point is a frame of the upgrade (upgrade_frames.h), found in a clean
// run of the same radio recorded first, or a count of bytes from the PC.
// Interruptions:
//   PowerCut   the radio loses its power half-way through that frame (or as
//              that byte comes): nothing of the frame is applied; it comes back
//              in bootstrap mode, and the PC sees the failure screen
//   Kill       mptupg is killed (SIGKILL) while it waits for that frame's
//              answer, which the radio holds back (the frame is not applied);
//              the technician switches the radio off and on and starts mptupg
//              again in the same directory
//   LostReply  the frame is applied but its reply is cut short: the PC fails
//              although the radio took the write
//   KillRunning  mptupg is killed as soon as the radio has answered the
//              frames before that one, nothing held back: the PC may be a few
//              frames further, or between two files, when the signal lands
//
// The frame sweep's points name a frame of the whole recorded upgrade (from
// 0, every service frame counted) in place of a step's frame: the power cut
// half-way into it, or, after_frame, as the PC's first byte after it comes
// (the frame applied and answered, the next one not begun: a cut between
// frames); or mptupg killed while it waits for its answer. A point may add a
// second power cut half-way into a frame of the first resume; the resume
// after that one must then finish the radio.
#ifndef TESTS_E2E_RESUME_CHECK_H
#define TESTS_E2E_RESUME_CHECK_H

#include <ostream>
#include <string>

#include "sim/radio_profile.h"
#include "tests/e2e/upgrade_frames.h"

enum class Interruption { PowerCut, Kill, LostReply, KillRunning };

// What becomes of the backup "orig_ext.img" between the cut and the resume:
// kept, deleted, or truncated to half its size (a copy that stopped short).
enum class BackupAfterCut { Kept, Deleted, Truncated };

constexpr int MIDDLE_FRAME = 1 << 20;  // n of the step's middle frame

struct ResumePoint {
    const char *radio;      // a name of resume_radio_profile
    Interruption how;
    Step step;              // unused for byte counts
    int n = 0;              // frame n of the step (< 0 from its end, MIDDLE_FRAME)
    int bytes_permille = -1;  // >= 0: a power cut after this share of the PC's bytes
    // The frame sweep (step and n unused):
    long frame = -1;          // >= 0: this frame of the recorded upgrade
    int frame_permille = -1;  // >= 0: the frame at this share of the recorded upgrade's frames
    bool after_frame = false; // PowerCut: between that frame and the next
    // >= 0: the first resume loses its power half-way into its frame at this
    // share of the frames that the rest of the recorded upgrade took.
    int second_cut_permille = -1;
    BackupAfterCut backup = BackupAfterCut::Kept;
};

// The frames of the radio's recorded upgrade, never cut (-1 when it failed).
long recorded_frames(const std::string &radio);
// Frame n of the step in the radio's recorded upgrade (n < 0 from its end,
// MIDDLE_FRAME); -1 when there is no such frame.
long recorded_frame(const std::string &radio, Step step, int n);

// The radios a resume is tried on: "demo" (type 8 adding M_8, layout 0x33
// with two entries), "rebuilt" (type 11, earliest layout 0x30), "retested"
// (type 9 with M_8 reset, layout 0x36 with four entries and erased bytes
// after R: more than one programming range), "unconvertible" (layout 0x35, the default programmed).
RadioProfile resume_radio_profile(const std::string &name);

std::string resume_point_name(const ResumePoint &point);
inline void PrintTo(const ResumePoint &point, std::ostream *os) { *os << resume_point_name(point); }

// Runs the whole check with GoogleTest assertions; skips a point whose step
// has no such frame for the radio.
void check_resume(const ResumePoint &point);

#endif
