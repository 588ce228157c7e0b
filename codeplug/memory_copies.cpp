#include "codeplug/memory_copies.h"

unsigned char internal_ee[INTERNAL_EE_SIZE];
