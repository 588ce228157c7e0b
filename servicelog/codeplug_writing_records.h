// What this directory's service log tells of a radio's codeplug step: whether
// an earlier attempt on the radio kept its original codeplug (the line's
// archive field, set once the original is in the backup and the archive, the
// last thing done before the new codeplug is programmed) in an upgrade that
// has not finished since. The codeplug phase then treats a radio without its
// backup as one whose codeplug may be partly written.
#ifndef SERVICELOG_CODEPLUG_WRITING_RECORDS_H
#define SERVICELOG_CODEPLUG_WRITING_RECORDS_H

class ServiceLogLines;

// For the radio with these 22 identity bytes (serial, then model number).
bool log_shows_codeplug_writing(const ServiceLogLines &log, const unsigned char *identity);
// The same read from the log file at path; false when it cannot be read.
bool service_log_shows_codeplug_writing(const char *path, const unsigned char *identity);

// The same for the service log of the current directory ("mptupg.log").
bool this_directory_shows_codeplug_writing(const unsigned char *identity);

#endif
