#include "upgrade/upgrade_session.h"

#include "upgrade/upgrade_steps.h"

AttemptObserver &UpgradeSession::watcher()
{
    static AttemptObserver nobody;
    return observer != nullptr ? *observer : nobody;
}

void UpgradeSession::noted() { watcher().record_noted(record); }

void UpgradeSession::begin_radio()
{
    copies = MemoryCopies{};
    radio_data = RADIO_DATA{};
    begin_attempt_record(record);
    first_found_row = -1;
    other_codeplugs = OtherCodeplugs{};
}

void begin_step(UpgradeSession &session, UpgradeStep step, int state)
{
    note_attempt_step(session.record, attempt_step_words(step, state));
    session.noted();
    session.watcher().step_begun(step, state);
}
