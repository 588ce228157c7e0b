#include "servicelog/attempt_outcome.h"

#include "core/result_codes.h"

namespace {

constexpr int FIRST_PART_WAY_STATE = 1;
constexpr int LAST_PART_WAY_STATE = 5;

bool is_refusal(int code)
{
    return (code > RESULT_OPERATOR_DECLINED && code <= RESULT_INTERNAL_EE_CHECKSUM) ||
           code == RESULT_UPGRADE_NOT_AVAILABLE;
}

}  // namespace

Outcome outcome_of_attempt(int result, int stored_state, bool finished)
{
    if (result == RESULT_ALREADY_UPGRADED) return Outcome::already_upgraded;
    if (finished) return result == RESULT_CODEPLUG_NOT_CONVERTIBLE ? Outcome::upgraded_with_default_codeplug
                                                                   : Outcome::upgraded;
    // Stopped between two frames: the next attempt goes on from the step it
    // was at, which the record's step says.
    if (result == RESULT_STOPPED_BY_OPERATOR) return Outcome::stopped_by_operator;
    if (stored_state >= FIRST_PART_WAY_STATE && stored_state <= LAST_PART_WAY_STATE) return Outcome::part_way;
    if (result == RESULT_OPERATOR_DECLINED) return Outcome::declined;
    return is_refusal(result) ? Outcome::refused : Outcome::failed;
}

const char *outcome_name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::upgraded: return "upgraded";
    case Outcome::upgraded_with_default_codeplug: return "upgraded_with_default_codeplug";
    case Outcome::already_upgraded: return "already_upgraded";
    case Outcome::declined: return "declined";
    case Outcome::part_way: return "part_way";
    case Outcome::refused: return "refused";
    case Outcome::failed: return "failed";
    case Outcome::stopped_by_operator: return "stopped_by_operator";
    }
    return "failed";
}
