// What mptupg and mptcmd print for --help, --version and --list-ports.
#ifndef DRIVER_PROGRAM_INFO_H
#define DRIVER_PROGRAM_INFO_H

#include <cstdio>

void print_mptupg_help(FILE *out);
void print_mptcmd_help(FILE *out);
// "<program> <release>".
void print_version(const char *program);
// The serial devices of this machine, one a line.
void print_serial_ports();

#endif
