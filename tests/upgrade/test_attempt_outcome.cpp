// What became of an attempt, from its code and the state it left the radio
// in: one decision for the screens, the station, the log and the summary.
#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "upgrade/attempt_outcome.h"

namespace {

// Checks outcome_of from both kinds of input it takes. The first test runs a table of result codes
// and stored states through AttemptFacts and compares kind, next step and code. The second passes
// an AttemptRecord, where the fate of the codeplug also counts. Nothing here needs a radio or a
// file.
TEST(AttemptOutcome, EachCodeAndStoredStateHasOneOutcome)
{
    struct Case {
        const char *what;
        int result;
        // -1 stands for an attempt that ended before the radio's record was read, so no step can
        // be named.
        int state;
        OutcomeKind kind;
        int step;  // the step the next attempt goes on with; 0: none
    };
    // The code alone does not decide: RESULT_NO_ACKNOWLEDGE gives failed at -1, part_way with step
    // 4 + 1 = 5 at state 4, and upgraded at 6, where no step is left.
    const Case cases[] = {
        {"carried out", RESULT_OK, 6, OutcomeKind::upgraded, 0},
        {"finished with the default codeplug", RESULT_CODEPLUG_NOT_CONVERTIBLE, 6, OutcomeKind::upgraded_default, 0},
        {"already upgraded: not a refusal", RESULT_ALREADY_UPGRADED, 0, OutcomeKind::already_upgraded, 0},
        {"declined on a fresh radio", RESULT_OPERATOR_DECLINED, 0, OutcomeKind::declined, 0},
        {"declined on a part-way radio", RESULT_OPERATOR_DECLINED, 2, OutcomeKind::declined, 3},
        {"stopped before the record was read", RESULT_STOPPED_BY_OPERATOR, -1, OutcomeKind::stopped, 0},
        {"stopped while FLASH was programmed", RESULT_STOPPED_BY_OPERATOR, 2, OutcomeKind::stopped, 3},
        {"cut in the codeplug step", RESULT_NO_ACKNOWLEDGE, 4, OutcomeKind::part_way, 5},
        {"cut while finishing", RESULT_NO_ACKNOWLEDGE, 5, OutcomeKind::part_way, 6},
        {"a disk refusing the backup after state 1", RESULT_DISK_WRITE_FAILED, 1, OutcomeKind::part_way, 2},
        {"unknown model", RESULT_UNKNOWN_MODEL, 0, OutcomeKind::refused, 0},
        {"the same serial on another port", RESULT_SERIAL_NUMBER_IN_USE, 0, OutcomeKind::refused, 0},
        {"no answer at the bootstrap", RESULT_NO_ACKNOWLEDGE, -1, OutcomeKind::failed, 0},
        {"a directory that cannot take the backup", RESULT_FILE_OPEN_FAILED, 0, OutcomeKind::failed, 0},
        {"the finish stored, then a failure", RESULT_NO_ACKNOWLEDGE, 6, OutcomeKind::upgraded, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AttemptFacts facts;
        facts.result = c.result;
        facts.state_reached = c.state;
        const Outcome outcome = outcome_of(facts);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.step(), c.step);
        // The code comes back unchanged even where the kind overrules it, as in the last row.
        EXPECT_EQ(outcome.code, c.result);
    }
}

TEST(AttemptOutcome, ARecordFinishedWithTheDefaultCodeplugIsLoggedAs207)
{
    AttemptRecord record;
    record.result = RESULT_OK;
    record.state_reached = 6;
    // With result still RESULT_OK, only this field can turn the outcome into upgraded_default.
    record.codeplug = CodeplugOutcome::replaced;
    EXPECT_EQ(outcome_of(record).kind, OutcomeKind::upgraded_default);
    EXPECT_EQ(outcome_of(record).code, RESULT_CODEPLUG_NOT_CONVERTIBLE);
    // The same record is used again with one field changed, so the codeplug alone accounts for the
    // different outcome.
    record.codeplug = CodeplugOutcome::rebuilt;
    EXPECT_EQ(outcome_of(record).kind, OutcomeKind::upgraded);
    EXPECT_EQ(outcome_of(record).code, RESULT_OK);
}

}  // namespace
