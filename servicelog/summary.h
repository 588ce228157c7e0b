// mptupg --summary [LOG]: the service log read back for support, one line per
// radio with its last outcome, then the counts. Plain text.
//
//   0000000001  QX4MJ08D6A00  upgraded                                   2026-03-04 10:22:01
//   0000000002  QX4MJ08D6A00  part-way at step 2 (FLASH erased): 33 ...  2026-03-04 10:40:12
//   2 radios: 1 upgraded, 1 part-way, 0 not upgraded
//   3 attempts, 0 of them ended before the radio was identified
//
// A radio is its serial and model number. Its outcome is its last attempt's:
// upgraded (207: with the default codeplug; 210: found already upgraded);
// part-way at the upgrade step its radio last stored (also when the last
// attempt ended before the stored step was read), with the last attempt's
// code and words; else refused (201 to 205, 211) or failed, with the code and
// words. Attempts that ended before the radio was identified have no radio.
//
// The log is read as it goes, a block at a time: memory grows with the
// number of radios, never with the number of lines. Every byte of a field
// that is not printable ASCII (a damaged log may hold escape sequences) is
// written as \xHH, and a backslash as \\.
#ifndef SERVICELOG_SUMMARY_H
#define SERVICELOG_SUMMARY_H

#include <cstdio>
#include <string>

// The summary of a log's whole text.
std::string service_log_summary(const std::string &log_text);

// Prints the summary of the log at path to out: 0, or 1 with the reason on
// err when the log cannot be read.
int print_service_log_summary(const char *path, FILE *out, FILE *err);

#endif
