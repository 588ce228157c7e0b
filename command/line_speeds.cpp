#include "command/line_speeds.h"

const long line_speed_table[LINE_SPEED_COUNT] = {
    300, 600, 1200, 2400, 3600, BOOTSTRAP_LINE_SPEED, 7200,
    9600, 19200, 38400, 57600, 76800, 96000, 115200,
};

long line_speed_of_index(long index)
{
    if (index < 0 || index >= LINE_SPEED_COUNT) return 0;
    return line_speed_table[index];
}
