#include "driver/options.h"

const SPEED_OPTION speed_option_table[SPEED_OPTION_COUNT] = {};
int process_command_line_options(int, char **) { return 1; }
int first_unscanned_argument(int, char **) { return 1; }
