#include "upgrade/upgrade_steps.h"

#include "upgrade/attempt_observer.h"

namespace {

struct StateWords {
    const char *done;  // what the stored state says has been done
    const char *work;  // what its work is
};

// By stored state, 0 to 6.
constexpr StateWords STATE_WORDS[] = {
    {"not begun", "starting the upgrade"},
    {"IRB checksum spoiled", "erasing FLASH"},
    {"FLASH erased", "programming FLASH"},
    {"new application in FLASH", "converting the internal EEPROM"},
    {"internal EEPROM converted", "converting the codeplug"},
    {"codeplug converted", "restoring the IRB checksum"},
    {"finished", "in an unknown state"},
};
constexpr int STATE_COUNT = static_cast<int>(sizeof STATE_WORDS / sizeof STATE_WORDS[0]);
constexpr int LAST_WORKING_STATE = 5;

}  // namespace

const char *upgrade_step_words(UpgradeStep step)
{
    switch (step) {
    case UpgradeStep::bootstrap: return "bootstrap";
    case UpgradeStep::loader: return "loader";
    case UpgradeStep::identifying: return "identifying";
    case UpgradeStep::erasing_flash: return "erasing FLASH";
    case UpgradeStep::programming_flash: return "programming FLASH";
    case UpgradeStep::converting_internal: return "converting internal EEPROM";
    case UpgradeStep::saving_codeplug: return "saving and converting the codeplug";
    case UpgradeStep::programming_codeplug: return "programming the codeplug";
    case UpgradeStep::finishing: return "finishing";
    case UpgradeStep::none: break;
    }
    return "";
}

const char *upgrade_state_words(int state)
{
    return state >= 0 && state < STATE_COUNT ? STATE_WORDS[state].done : "unknown state";
}

const char *state_work_words(int state)
{
    return state >= 0 && state <= LAST_WORKING_STATE ? STATE_WORDS[state].work : "in an unknown state";
}

const char *attempt_step_words(UpgradeStep step, int state)
{
    if (state != STEP_BEFORE_STATES) return state_work_words(state);
    return step == UpgradeStep::identifying ? "identifying the radio" : "starting the radio's loader";
}

std::string question_words(const Question &question)
{
    switch (question.kind) {
    case QuestionKind::other_radios_backup:
        return "another radio's backup here (" + question.serial + ")";
    case QuestionKind::default_codeplug_notice:
        return "upgraded with the default codeplug: re-personalise it";
    }
    return "";
}
