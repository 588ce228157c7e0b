// mptconv external: the external codeplug conversion is not part of this
// build yet.
#include <cstdio>

#include "core/result_codes.h"
#include "tools/mptconv_commands.h"

int mptconv_external(int, char **)
{
    std::printf("mptconv external: not built yet\n");
    std::printf("RESULT %d\n", static_cast<int>(RESULT_UPGRADE_NOT_AVAILABLE));
    return 1;
}
