/*
 * Delivers the converted bytes to a file, to standard output or nowhere, depending on the path
 * given. Callers run the check before loading any input, write once the bytes are ready, and
 * announce only after a successful write. Without a path, all three do nothing and report no
 * error.
 */
#include "tools/mptconv_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/result_codes.h"
#include "platform/files.h"

namespace {
constexpr const char *STANDARD_OUTPUT = "-";
}

bool ConvertedOutput::to_standard_output() const
{
    return path_ != nullptr && std::strcmp(path_, STANDARD_OUTPUT) == 0;
}

// When the image takes standard output, the text lines must go elsewhere or they would mix with
// its bytes.
FILE *ConvertedOutput::report() const { return to_standard_output() ? stderr : stdout; }

int ConvertedOutput::check() const
{
    // A missing file passes, since the write can create it.
    if (path_ == nullptr || to_standard_output() || !exists_and_is_not_regular_file(path_)) return RESULT_OK;
    std::fprintf(stderr, "mptconv: %s exists and is not a regular file; it is left as it is\n", path_);
    return RESULT_FILE_OPEN_FAILED;
}

int ConvertedOutput::write(const unsigned char *bytes, unsigned n) const
{
    if (path_ == nullptr) return RESULT_OK;
    if (to_standard_output()) {
        // The image goes straight to the descriptor, past stdio's buffer, so text still buffered
        // would otherwise appear after it.
        std::fflush(stdout);
        if (write_to_stream(STDOUT_FILENO, bytes, n) == 0) return RESULT_OK;
        std::fprintf(stderr, "mptconv: cannot write to standard output: %s\n", std::strerror(errno));
        return RESULT_DISK_WRITE_FAILED;
    }
    const int written = write_file_durably(path_, bytes, n);
    if (written == 0) return RESULT_OK;
    // Failing to create the file and failing to write it give different words and different result
    // codes.
    const bool create = written == DURABLE_CREATE_FAILED;
    std::fprintf(stderr, "mptconv: cannot %s %s: %s\n", create ? "create" : "write", path_, file_error_text(errno));
    return create ? RESULT_FILE_OPEN_FAILED : RESULT_DISK_WRITE_FAILED;
}

void ConvertedOutput::announce(unsigned n, const std::string &meaning) const
{
    if (path_ == nullptr) return;
    std::fprintf(report(), "OUT %s %u bytes - %s%s\n", path_, n, meaning.c_str(),
                 to_standard_output() ? ", on standard output" : "");
}
