#include "command/proc_com.h"

int process_command(const char *) { return 16; }
int initialize_protocol(const char *) { return 16; }
int protocol_manager(const char *) { return 16; }
