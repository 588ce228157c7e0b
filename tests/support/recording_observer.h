// An attempt's observer for tests: every event as a line, in order, and the
// answers to give the questions, one per question (none left: decline).
#ifndef TESTS_SUPPORT_RECORDING_OBSERVER_H
#define TESTS_SUPPORT_RECORDING_OBSERVER_H

#include <deque>
#include <string>
#include <vector>

#include "upgrade/attempt_observer.h"
#include "upgrade/upgrade_steps.h"

// Turns an attempt's callbacks into text lines that a test can compare in order. The test fills
// the answer queue before the attempt asks, since each question takes its answer from the front.
class RecordingObserver : public AttemptObserver {
public:
    std::vector<std::string> events;
    std::vector<Question> questions;
    std::deque<Answer> answers;
    // Record notes are only counted here and leave no line in events, so their place among the
    // other events is not kept.
    int notes = 0;

    void attempt_begun() override { events.push_back("begun"); }
    void resumed(int state) override { events.push_back("resumed " + std::to_string(state)); }
    void step_begun(UpgradeStep step, int state) override
    {
        events.push_back(std::string("step ") + upgrade_step_words(step) + " " + std::to_string(state));
    }
    void state_stored(int state) override { events.push_back("stored " + std::to_string(state)); }
    void record_noted(const AttemptRecord &) override { ++notes; }
    void attempt_ended(const AttemptRecord &record) override
    {
        events.push_back("ended " + std::to_string(record.result));
    }
    Answer ask(const Question &question) override
    {
        // Stored before the queue is looked at, so a question declined for want of an answer is
        // recorded too.
        questions.push_back(question);
        events.push_back("asked");
        if (answers.empty()) return Answer::decline;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

#endif
