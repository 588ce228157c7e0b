// Conversion of the radio's internal EEPROM to the layout the new application
// software expects. It works on internal_ee of the copies it is given and
// sends every change to the radio at once through the write-through accessors
// (so through the copies' EEPROM writer), in the order the radio must see
// them: a block's data bytes first, then its checksum.
//
// Every change is conditional and a checksum is rewritten only when wrong, so a
// second run on a converted radio writes nothing, and a run on a radio whose
// conversion was cut short finishes it. That includes the allocation of the
// block M_8 (three writes: the vector at M+8, the 15 bytes of the block, the
// first-free vector): a radio found with the vector at M+8 equal to the
// first-free vector was cut inside it, and the block and the first-free vector
// are written again.
#ifndef CODEPLUG_INT_EE_H
#define CODEPLUG_INT_EE_H

#include "codeplug/int_ee_rules.h"
#include "codeplug/memory_copies.h"

// rules: what the radio's model type takes (its row of the model table).
// Returns 0, the first
// failing writer's code (the changes before it stay in the radio), or
// RESULT_INTERNAL_EE_CHECKSUM with nothing written when the radio needs a new
// M_8 and its first-free vector leaves no room for it.
int upgrade_internal_ee(MemoryCopies &copies, const IntEeRules &rules);

#endif
