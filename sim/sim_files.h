// The simulated radio's own files (its memory file and its transcript): only
// regular files are read or written, and a FIFO of the name is never waited on.
// (The radio's side uses nothing of the product, so it opens its files itself.)
#ifndef SIM_SIM_FILES_H
#define SIM_SIM_FILES_H

#include <sys/types.h>

#include <string>

// true when path (a symbolic link followed) names a directory, a device, a FIFO
// or a socket; false for a regular file or nothing.
bool sim_is_other_than_regular_file(const std::string &path);

// open(2) of path with flags, O_NONBLOCK (so that a FIFO cannot hold it) and
// O_CLOEXEC added; the descriptor only when it is a regular file, with
// O_NONBLOCK cleared again, else -1.
int sim_open_regular_file(const std::string &path, int flags, mode_t mode = 0644);

// The whole of a regular file (a wire trace to replay); false with errno set.
bool sim_read_text_file(const std::string &path, std::string &text);

#endif
