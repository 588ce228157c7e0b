// The speaker of a terminal: the bell has no pitch, so each tone rings it once
// at its start and then takes its full duration, which keeps the screens' pauses
// (keys struck during a tone are discarded afterwards) as they are on a PC.
#include "platform/speaker.h"

#include <cerrno>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/files.h"

namespace {
constexpr char BELL = '\a';
}

void TerminalSpeaker::tone(int frequency_hz, int duration_ms)
{
    if (frequency_hz > 0 && fd_ >= 0) {
        while (::write(fd_, &BELL, 1) < 0 && errno == EINTR) {
        }
    }
    delay_ms(duration_ms);
}
