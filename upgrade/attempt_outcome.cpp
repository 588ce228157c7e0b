/*
 * Sorts an attempt into one kind from two facts, its result code and the last stored state. A full
 * record is first reduced to those facts, with logged_code settling the code, so records and log
 * lines go through the same decision. The ranges and the order of the tests carry the rules.
 */
#include "upgrade/attempt_outcome.h"

#include "core/progress_plan.h"
#include "core/result_codes.h"

namespace {
constexpr int FIRST_PART_WAY_STATE = 1;
constexpr int LAST_PART_WAY_STATE = 5;
constexpr int FINISHED_STATE = 6;
}  // namespace

// Both ends count. A state of -1 (not read) or 6 (finished) lies outside, so step() gives 0 for
// them.
bool Outcome::part_way() const { return state >= FIRST_PART_WAY_STATE && state <= LAST_PART_WAY_STATE; }

int Outcome::step() const { return part_way() ? upgrade_step_number(state) : 0; }

bool Outcome::radio_upgraded() const
{
    return kind == OutcomeKind::upgraded || kind == OutcomeKind::upgraded_default ||
           kind == OutcomeKind::already_upgraded;
}

bool is_refusal(int code)
{
    // Compares by number, so a new code placed between these two would become a refusal as well.
    return (code >= RESULT_OPERATOR_DECLINED && code <= RESULT_INTERNAL_EE_CHECKSUM) ||
           code == RESULT_UPGRADE_NOT_AVAILABLE || code == RESULT_SERIAL_NUMBER_IN_USE;
}

Outcome outcome_of(const AttemptFacts &facts)
{
    Outcome o;
    o.code = facts.result;
    // Must be set before the tests below, since part_way() reads it.
    o.state = facts.state_reached;
    // The first match wins. Code 214 at state 6 is upgraded, at state 3 stopped; code 203 at state
    // 3 is part_way, at state -1 refused.
    if (facts.result == RESULT_ALREADY_UPGRADED) o.kind = OutcomeKind::already_upgraded;
    else if (facts.result == RESULT_CODEPLUG_NOT_CONVERTIBLE) o.kind = OutcomeKind::upgraded_default;
    else if (facts.result == RESULT_OK || facts.state_reached == FINISHED_STATE) o.kind = OutcomeKind::upgraded;
    else if (facts.result == RESULT_STOPPED_BY_OPERATOR) o.kind = OutcomeKind::stopped;
    else if (facts.result == RESULT_OPERATOR_DECLINED) o.kind = OutcomeKind::declined;
    else if (o.part_way()) o.kind = OutcomeKind::part_way;
    else if (is_refusal(facts.result)) o.kind = OutcomeKind::refused;
    else o.kind = OutcomeKind::failed;
    return o;
}

int logged_code(const AttemptRecord &record)
{
    // A replaced codeplug changes only a result of 0; a failure keeps its own code.
    if (record.result == RESULT_OK && record.codeplug == CodeplugOutcome::replaced)
        return RESULT_CODEPLUG_NOT_CONVERTIBLE;
    return record.result;
}

Outcome outcome_of(const AttemptRecord &record)
{
    AttemptFacts facts;
    facts.result = logged_code(record);
    facts.state_reached = record.state_reached;
    return outcome_of(facts);
}

const char *outcome_name(OutcomeKind kind)
{
    // Without a default case, compilers can warn about a kind that has no name here.
    switch (kind) {
    case OutcomeKind::upgraded: return "upgraded";
    case OutcomeKind::upgraded_default: return "upgraded_with_default_codeplug";
    case OutcomeKind::already_upgraded: return "already_upgraded";
    case OutcomeKind::declined: return "declined";
    case OutcomeKind::stopped: return "stopped_by_operator";
    case OutcomeKind::part_way: return "part_way";
    case OutcomeKind::refused: return "refused";
    case OutcomeKind::failed: return "failed";
    }
    return "failed";
}
