// Where a mptconv subcommand puts the image it made (OUT) and its report lines.
// OUT is a file, written complete or not at all; "-" is standard output, and
// the report lines then go to standard error so that the image stays whole;
// with no OUT the report alone is printed. An OUT that names a directory, a
// device or a FIFO is refused before anything is converted and never replaced.
#ifndef TOOLS_MPTCONV_OUTPUT_H
#define TOOLS_MPTCONV_OUTPUT_H

#include <cstdio>
#include <string>

class ConvertedOutput {
public:
    explicit ConvertedOutput(const char *path) : path_(path) {}  // nullptr: no OUT
    // Where the report lines go.
    FILE *report() const;
    // 0, or 206 with the reason on standard error.
    int check() const;
    // The image to OUT (nothing without one): 0, 206 when the file cannot be
    // made, 209 when it cannot be written; the reason on standard error.
    int write(const unsigned char *bytes, unsigned n) const;
    // The line "OUT <OUT> <n> bytes - <meaning>" in the report, after a write
    // (nothing without OUT).
    void announce(unsigned n, const std::string &meaning) const;

private:
    bool to_standard_output() const;
    const char *path_;
};

#endif
