#include "command/protocol.h"

int PROTOCOL_BASE::program_device_parser(const char *) { return 5; }
