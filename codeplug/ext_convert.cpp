// The entry points of the external codeplug conversion.
#include <algorithm>

#include "codeplug/ext_conversion.h"
#include "codeplug/ext_convert_in_place.h"
#include "codeplug/ext_header_stamp.h"
#include "codeplug/ext_layout.h"
#include "codeplug/ext_rebuild.h"
#include "codeplug/ext_working_copy.h"
#include "codeplug/memory_copies.h"

const char *block_outcome_name(BlockOutcome outcome)
{
    switch (outcome) {
    case BlockOutcome::kept: return "kept";
    case BlockOutcome::converted: return "converted";
    case BlockOutcome::damaged: return "damaged";
    case BlockOutcome::placed: return "placed";
    case BlockOutcome::failed: return "failed";
    }
    return "failed";
}

ExtConversion convert_external_codeplug(const LocalTime &when)
{
    if (get_orig_byte(HDR_VERSION) >= FIRST_IN_PLACE_VERSION) return convert_in_place(when);
    return rebuild_external_codeplug(when);
}

const unsigned char *converted_image(const ExtConversion &conversion)
{
    return conversion.image == ConvertedCopy::orig_ext_ee ? orig_ext_ee : new_ext_ee;
}

void put_stamped_default_codeplug(unsigned size, const LocalTime &when)
{
    size = std::min(size, EXT_EE_SIZE);
    std::copy(def_ext_ee, def_ext_ee + size, new_ext_ee);
    std::fill(new_ext_ee + size, new_ext_ee + EXT_EE_SIZE, 0);
    apply_header_stamp(NEW_WORKING_COPY, when);
    update_new_small_checksum(HDR_ADDRESS);
}
