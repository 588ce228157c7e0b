/*
 * Gives the four memory images static storage, so each starts zero-filled.
 */
#include "codeplug/memory_copies.h"

unsigned char internal_ee[INTERNAL_EE_SIZE];
unsigned char orig_ext_ee[EXT_EE_SIZE];
unsigned char def_ext_ee[EXT_EE_SIZE];
unsigned char new_ext_ee[EXT_EE_SIZE];
