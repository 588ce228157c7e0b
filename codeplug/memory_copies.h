// The PC's copies of the radio's personalisation memories, refilled for every
// radio. internal_ee is indexed by radio address (0x000-0x1FF).
#ifndef CODEPLUG_MEMORY_COPIES_H
#define CODEPLUG_MEMORY_COPIES_H

constexpr unsigned INTERNAL_EE_SIZE = 512;

extern unsigned char internal_ee[INTERNAL_EE_SIZE];

#endif
