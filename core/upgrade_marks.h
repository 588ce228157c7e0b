// Marks in the course of an upgrade attempt, reported by the upgrade as it
// goes and written by whoever is connected (mptupg: into the wire trace, so
// that the bytes read between them). Unconnected, every mark is a no-op.
//
// - attempt begun: a key on the idle screen started work on a radio.
// - step: the attempt begins one of its steps. state is the upgrade state
//   whose work begins (0 to 5), or STEP_BEFORE_STATES for the steps before the
//   radio's stored state is known (the bootstrap, the identification); words
//   say what the step does ("erasing FLASH").
// - attempt ended: with its result code (0: carried out).
#ifndef CORE_UPGRADE_MARKS_H
#define CORE_UPGRADE_MARKS_H

constexpr int STEP_BEFORE_STATES = -1;

struct UpgradeMarks {
    void (*attempt_begun)() = nullptr;
    void (*step)(int state, const char *words) = nullptr;
    void (*attempt_ended)(int result) = nullptr;
};

// Replaces the connected marks; a default-constructed one disconnects.
void upgrade_marks_connect(const UpgradeMarks &marks);

void mark_attempt_begun();
void mark_step(int state, const char *words);
void mark_attempt_ended(int result);

#endif
