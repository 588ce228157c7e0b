// mptupg --bundle SERIAL [-o FILE] [TRACE...]: what support needs of one
// radio, in one .tar.gz, from the current directory:
//   <top>/mptupg.log       the service log's header and this radio's lines
//   <top>/traces/<name>    each wire trace that read this radio: the traces of
//                          this directory (files that begin as a trace does)
//                          and those named, each cut to the attempts whose
//                          bytes hold the radio's serial number (a trace
//                          without attempt marks, mptcmd's, whole)
//   <top>/codeplugs/<name> every file of the archive codeplugs/ named for the
//                          radio (its serial's archive text and '-')
//   <top>/manifest.txt     the serial, when and on which PC the bundle was
//                          made, mptupg's release, the packed file's stamp,
//                          and where each file came from
// <top> is "bundle-<serial>-<YYYYMMDD-HHMMSS>", the serial as the archive
// writes it in a file name (codeplug_archive.h), so no name leads out of the
// folder. Nothing of another radio goes in: a log line by its serial field, a
// trace's attempt by the ten bytes of the serial, an archived file by its
// name up to the '-'.
//
// The bundle is written whole under a temporary name beside FILE (default:
// <top>.tar.gz here), forced to disk and then given its name, never replacing
// a file: a FILE that exists is refused, nothing changed.
#ifndef DRIVER_SUPPORT_BUNDLE_H
#define DRIVER_SUPPORT_BUNDLE_H

#include <cstdio>
#include <string>
#include <vector>

struct BundleRequest {
    std::string serial;               // as the service log's serial field shows it
    std::string output;               // -o FILE; empty: the default name
    std::vector<std::string> traces;  // traces named beside those found here
    std::string problem;              // a usage error; empty: none
};

// The request from --bundle's value and the arguments the long options left
// (argv[0] first): -o FILE, and trace files.
BundleRequest bundle_request(const std::string &serial, const std::vector<char *> &rest);

// The radio's ten serial-number bytes from the text a log shows ("hex:" and
// twenty digits for a blank radio's; a shorter text is padded with blanks as
// the radio pads it); false with the reason.
bool serial_number_bytes(const std::string &text, std::string &bytes, std::string &problem);

// The log's header lines and the lines of the radio whose serial field is
// serial_field.
std::string service_log_lines_of(const std::string &log, const std::string &serial_field, size_t &lines);
// The trace's header and the attempts whose bytes hold serial (ten bytes);
// "" when none does. attempts: how many were kept, of how many.
std::string trace_attempts_of(const std::string &trace, const std::string &serial, size_t &kept, size_t &all);

// Writes the bundle; exit status 0, 1 when it could not be written or holds
// nothing of the radio (the reason on err), 2 for a wrong request.
int write_support_bundle(const BundleRequest &request, FILE *out, FILE *err);

#endif
