#include "command/utils.h"

int32_t poll_counter = 0;
int32_t ElapsedTime(SerialPort *) { return ++poll_counter; }
int ReadCharTimed(SerialPort &, int32_t) { return TIMED_OUT; }
int ReadBufferTimed(SerialPort &, unsigned char *, int, int32_t) { return TIMED_OUT; }
unsigned char ASCII_to_Binary(char, char) { return 0; }
