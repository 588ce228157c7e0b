// The converted codeplug as it will be programmed, judged once more as a
// whole: every block the header's vectors lead to (entry blocks once per
// entry; an optional block only when its vector is not 0) valid, inside the
// used area and clear of every other, and the header long enough to hold its
// own fields (up to the vector of C3) before its checksum. Each block passed
// its own test when it was met, but a block written later (a replacement, a
// checksum, the stamp) runs over another when the old codeplug's blocks
// overlap, as a header whose length byte runs into the next block does, or a
// replacement longer than the block it replaces: such a codeplug would reach
// the radio as one its software cannot read.
#ifndef CODEPLUG_EXT_FINAL_CHECK_H
#define CODEPLUG_EXT_FINAL_CHECK_H

#include <string>

#include "codeplug/ext_tree.h"
#include "codeplug/ext_working_copy.h"

struct TreeFault {
    Block block = Block::HDR;
    unsigned entry = 0;
    unsigned address = 0;
    std::string why;
};

// true when the tree holds together up to end; otherwise fault says where not.
bool converted_tree_holds(const WorkingCopy &work, unsigned end, TreeFault &fault);

#endif
