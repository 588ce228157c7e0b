#include "upgrade/upgrade_session.h"

void UpgradeSession::begin_radio()
{
    copies = MemoryCopies{};
    radio_data = RADIO_DATA{};
    record = AttemptRecord{};
    first_found_row = -1;
    transfer_image = IMAGE_STRUCT{};
    room = CodeplugRoom{};
}
