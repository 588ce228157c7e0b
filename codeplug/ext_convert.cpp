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

ExtConversion convert_external_codeplug(MemoryCopies &copies, const LocalTime &when)
{
    // The version is read from the old codeplug before either path writes, as the conversion in
    // place overwrites that byte. 0x31 is rebuilt in new_ext_ee, 0x32 is converted where it lies.
    if (get_orig_byte(copies, HDR_VERSION) >= FIRST_IN_PLACE_VERSION) return convert_in_place(copies, when);
    return rebuild_external_codeplug(copies, when);
}

const unsigned char *converted_image(const MemoryCopies &copies, const ExtConversion &conversion)
{
    return conversion.image == ConvertedCopy::orig_ext_ee ? copies.orig_ext_ee : copies.new_ext_ee;
}

void put_stamped_default_codeplug(MemoryCopies &copies, unsigned size, const LocalTime &when)
{
    // A size beyond the copy is cut to EXT_EE_SIZE, which keeps both the copy and the fill below
    // inside the arrays.
    size = std::min(size, EXT_EE_SIZE);
    std::copy(copies.def_ext_ee, copies.def_ext_ee + size, copies.new_ext_ee);
    // Clearing the rest keeps bytes of earlier contents from staying behind the default.
    std::fill(copies.new_ext_ee + size, copies.new_ext_ee + EXT_EE_SIZE, 0);
    // The stamp changes header bytes, so the checksum is made after it.
    apply_header_stamp(WorkingCopy(copies, ConvertedCopy::new_ext_ee), when);
    update_new_small_checksum(copies, HDR_ADDRESS);
}
