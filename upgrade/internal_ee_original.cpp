#include "upgrade/internal_ee_original.h"

#include <cstring>
#include <string>

#include "codeplug/block_access.h"
#include "core/radio_identity.h"
#include "core/result_codes.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/state_machine.h"

int keep_internal_ee_original(const UpgradeSession &session)
{
    const RADIO_DATA &radio_data = session.radio_data;
    const unsigned char state = radio_data.upgrade_state;
    const bool begins = state == STATE_IDLE && radio_data.appln_found == 1 && radio_data.int_ee_fault == 0;
    if (!begins && state != STATE_IRB_SPOILED && state != STATE_FLASH_ERASED) return RESULT_OK;

    // The IRB checksum is the one byte the upgrade changes before state 3:
    // spoiled as the complement of the right value, also by an attempt cut
    // short before it stored state 1. The original is kept with it right.
    unsigned char original[INTERNAL_EE_SIZE];
    std::memcpy(original, session.copies.internal_ee, INTERNAL_EE_SIZE);
    s_blk_state_t irb{};
    irb.address = IRB_ADDRESS;
    get_int_small_block_state(session.copies, &irb);
    original[irb.checksum_address] = irb.checksum;
    std::string path;
    return archive_internal_ee(original, path);
}
