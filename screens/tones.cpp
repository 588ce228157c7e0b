// The PC-speaker tones of the screens. Each tone blocks for its length; the
// speaker is silent again when the call returns.
#include "screens/display_context.h"

#include "platform/speaker.h"

namespace {
constexpr int HIGH_HZ = 1000;
constexpr int LOW_HZ = 700;
constexpr int SUCCESS_NOTE_MS = 150;
constexpr int WARNING_HZ = 500;
constexpr int WARNING_MS = 750;
constexpr int IDLE_BEEP_HZ = 1000;
constexpr int IDLE_BEEP_MS = 150;
}  // namespace

void success_tone()
{
    Speaker &speaker = display_speaker();
    speaker.tone(HIGH_HZ, SUCCESS_NOTE_MS);
    speaker.tone(LOW_HZ, SUCCESS_NOTE_MS);
    speaker.tone(HIGH_HZ, SUCCESS_NOTE_MS);
}

void warning_tone()
{
    display_speaker().tone(WARNING_HZ, WARNING_MS);
}

void idle_beep()
{
    display_speaker().tone(IDLE_BEEP_HZ, IDLE_BEEP_MS);
}
