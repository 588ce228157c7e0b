#include "upgrade/upgrade_session.h"

void UpgradeSession::begin_radio()
{
    copies = MemoryCopies{};
    radio_data = RADIO_DATA{};
    begin_attempt_record(record);  // keeps its watcher
    first_found_row = -1;
    room = CodeplugRoom{};
}
