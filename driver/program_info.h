// What mptupg and mptcmd print for --help, --version and --list-ports.
#ifndef DRIVER_PROGRAM_INFO_H
#define DRIVER_PROGRAM_INFO_H

#include <cstdio>

void print_mptupg_help(FILE *out);
void print_mptcmd_help(FILE *out);
// "<program> <release>".
void print_version(const char *program);
struct LongOptions;

// --list-ports: the serial devices of this machine, each with what it is and
// its stable names, and the one that program would open with these options
// (-C2, --port, MPTUPG_COM1 or MPTUPG_COM2) marked, the options read as the
// program reads them.
void print_serial_ports(const char *program, const LongOptions &options);

#endif
