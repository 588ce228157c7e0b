// Which of mptupg's screens a terminal shows, read from its cells as the
// technician reads them: each screen is told by its last prompt, drawn once the
// rest of it is there, or by its own question.
#ifndef TESTS_SUPPORT_MPTUPG_SCREENS_H
#define TESTS_SUPPORT_MPTUPG_SCREENS_H

#include <cstdlib>

#include "tests/support/vt_screen.h"

inline bool idle_screen_shown(const VtScreen &s)
{
    return s.text_at(10, 24, 64) == "Press any key to start the upgrade or ESC to exit utility.......";
}

inline bool success_screen_shown(const VtScreen &s)
{
    return s.text_at(25, 11, 31) == "Upgrade successfully completed." &&
           s.text_at(25, 14, 31) == "Press any key to continue .....";
}

inline bool failure_screen_shown(const VtScreen &s)
{
    return s.text_at(26, 24, 31) == "Press any key to continue ....." && s.contains("Error Code : ");
}

// The failure screen's code.
inline int failure_code(const VtScreen &s) { return std::atoi(s.text_at(46, 16, 6).c_str()); }

// The screen that takes the success screen's layout when the operator stopped
// at the backup dialogue.
inline bool not_upgraded_screen_shown(const VtScreen &s)
{
    return s.text_at(25, 11, 46) == "Radio not upgraded: you chose not to continue." &&
           s.text_at(25, 14, 31) == "Press any key to continue .....";
}

// The backup dialogue's two questions.
inline bool backup_question_shown(const VtScreen &s)
{
    return s.contains("Do you want to continue upgrading this radio [Y/N] ?");
}
inline bool second_question_shown(const VtScreen &s) { return s.contains("ARE YOU SURE  [Y/N] ?"); }

// The warning that the codeplug could not be converted.
inline bool personalisation_warning_shown(const VtScreen &s)
{
    return s.contains("Unfortunately the original personalisation could not be processed due to") &&
           s.contains("Press any key to continue .....");
}

#endif
