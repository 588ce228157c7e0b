// mptconv internal IN.bin OUT.bin: identification and conversion of a saved
// internal EEPROM image.
#include <cstdio>

#include "core/result_codes.h"
#include "tools/mptconv_commands.h"

int mptconv_internal(int argc, char **)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mptconv internal IN.bin OUT.bin\n");
        return 2;
    }
    std::printf("RESULT %d\n", static_cast<int>(RESULT_UPGRADE_NOT_AVAILABLE));
    return 1;
}
