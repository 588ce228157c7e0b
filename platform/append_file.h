// Appending records to a file that must keep every record it ever got (the
// service log): each call opens the file for appending, writes the text in one
// write(2), forces it to stable storage and closes the file. A program killed
// at any moment leaves every earlier record whole, and the file is never
// emptied or rewritten.
#ifndef PLATFORM_APPEND_FILE_H
#define PLATFORM_APPEND_FILE_H

#include <string>

// Appends text to path; when the file is new (or empty), first_line goes in
// front of it. Never follows a symbolic link at the last component (ELOOP),
// takes only a regular file (a FIFO or a device: EINVAL at once) and only one
// with no other name (a hard link to a file elsewhere would get the record
// too: EMLINK). 0, or -1 with errno set; APPEND_NOT_CONFIRMED, errno set, when
// the text went into the file whole but forcing it to stable storage failed
// (it may be lost with the power, or be there).
constexpr int APPEND_NOT_CONFIRMED = -2;
int append_durably(const char *path, const std::string &first_line, const std::string &text);

// The open of append_durably, with its refusals, for a caller that writes the
// record itself (a signal handler: only calls safe there). The descriptor (to
// be closed by the caller) and the file's size, or -1 with errno set.
int open_for_appending(const char *path, long long &size);
// The end of such a record: forces it to stable storage and closes fd. Safe in
// a signal handler.
void end_append_signal_safe(int fd);

#endif
