// The PC speaker: a tone plays for its whole duration and the call blocks as long.
#ifndef PLATFORM_SPEAKER_H
#define PLATFORM_SPEAKER_H

#include <vector>

class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void tone(int frequency_hz, int duration_ms) = 0;
};

// Sounds the terminal bell at the start of each tone and waits its duration.
class TerminalSpeaker : public Speaker {
public:
    explicit TerminalSpeaker(int fd = 1) : fd_(fd) {}
    void tone(int frequency_hz, int duration_ms) override;

private:
    int fd_;
};

// Records the tones without sound or delay.
class RecordingSpeaker : public Speaker {
public:
    struct Tone { int frequency_hz; int duration_ms; };
    void tone(int frequency_hz, int duration_ms) override { tones.push_back({frequency_hz, duration_ms}); }
    std::vector<Tone> tones;
};

#endif
