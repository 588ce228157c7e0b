// The tests that compare a block of an old codeplug with its counterpart in
// the default codeplug:
//   full        a valid small block with the default's id and length
//   id          a valid small block with the default's id (any length)
//   large       a valid large block (an absent one is not) with the default's id
//   id_is       a valid small block whose id is one of the required ids
//   large_id_is a valid large block whose id is one of the required ids
// A block any byte of which lies outside the copy is never valid.
#ifndef CODEPLUG_EXT_BLOCK_TESTS_H
#define CODEPLUG_EXT_BLOCK_TESTS_H

#include <cstdint>
#include <string>

#include "codeplug/ext_tree.h"
#include "codeplug/ext_working_copy.h"

enum class BlockTest { full, id, large, id_is, large_id_is };

struct RequiredIds {
    uint8_t first = 0;
    uint8_t second = 0;  // a second id that also passes; 0 for none
};

struct TestVerdict {
    bool passed;
    std::string why;  // for a failure: "checksum wrong", "id 0x13, not 0x14", ...
};

// Tests the block at address of copy against the default's block counterpart.
TestVerdict test_block(const WorkingCopy &copy, unsigned address, BlockTest test, Block counterpart,
                       RequiredIds ids = {});

#endif
