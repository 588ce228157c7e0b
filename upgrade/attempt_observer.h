// Whoever watches one upgrade attempt: mptupg's screens, a station's port
// process, the wire trace, the tests. The upgrade tells it what happens, in
// order, and asks it what only the technician can decide; it draws nothing
// and waits for no key itself.
//
//   attempt_begun        work on a radio begins (before the bootstrap)
//   resumed(state)       the radio's record shows an upgrade cut short at
//                        state (1..5): the attempt goes on with the step after it
//   step_begun(step, state)  a step begins: the typed step, and the stored
//                        upgrade state whose work it is (STEP_BEFORE_STATES for
//                        the bootstrap and the identification)
//   state_stored(state)  a new upgrade state is set in the radio (1..6)
//   record_noted(record) the attempt's record has a new fact
//   attempt_ended(record)  the attempt is over; its outcome is outcome_of(record)
//   ask(question)        a question the attempt cannot go on without
//
// Every event has a default that does nothing; ask's default declines, the
// answer that changes nothing in the radio.
#ifndef UPGRADE_ATTEMPT_OBSERVER_H
#define UPGRADE_ATTEMPT_OBSERVER_H

#include <string>

#include "upgrade/attempt_record.h"
#include "upgrade/upgrade_steps.h"

enum class QuestionKind {
    // A backup on disk belongs to another radio (its serial number): going on
    // replaces it, and that radio's personalisation cannot be recovered.
    other_radios_backup,
    // The radio is finished with the default codeplug: it must be
    // re-personalised. Nothing to decide; the answer says it was read.
    default_codeplug_notice,
};

struct Question {
    QuestionKind kind = QuestionKind::other_radios_backup;
    std::string serial;  // other_radios_backup: the other radio's serial number
};

enum class Answer { go_on, decline };

// The question in a few words, as a station's row shows it (the row adds
// what its key answers).
std::string question_words(const Question &question);

class AttemptObserver {
public:
    virtual ~AttemptObserver() = default;
    virtual void attempt_begun() {}
    virtual void resumed(int /*state*/) {}
    virtual void step_begun(UpgradeStep /*step*/, int /*state*/) {}
    virtual void state_stored(int /*state*/) {}
    virtual void record_noted(const AttemptRecord & /*record*/) {}
    virtual void attempt_ended(const AttemptRecord & /*record*/) {}
    virtual Answer ask(const Question & /*question*/) { return Answer::decline; }
};

// Passes every event on to the next observer: a watcher that only adds to
// what another does (the wire trace beside the screens) derives from it.
class ForwardingObserver : public AttemptObserver {
public:
    explicit ForwardingObserver(AttemptObserver &next) : next_(next) {}
    void attempt_begun() override { next_.attempt_begun(); }
    void resumed(int state) override { next_.resumed(state); }
    void step_begun(UpgradeStep step, int state) override { next_.step_begun(step, state); }
    void state_stored(int state) override { next_.state_stored(state); }
    void record_noted(const AttemptRecord &record) override { next_.record_noted(record); }
    void attempt_ended(const AttemptRecord &record) override { next_.attempt_ended(record); }
    Answer ask(const Question &question) override { return next_.ask(question); }

private:
    AttemptObserver &next_;
};

#endif
