#include "driver/support_bundle.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sstream>

#include "core/radio_identity.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_reader.h"
#include "driver/tar_gz.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "platform/machine_name.h"
#include "upgrade/codeplug_archive.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char *HEX_PREFIX = "hex:";
constexpr const char *TRACE_HEADER = "# wire trace begun ";
constexpr const char *ATTEMPT_BEGINS = "attempt begins";
constexpr const char *BUNDLE_PREFIX = "bundle-";
constexpr const char *BUNDLE_SUFFIX = ".tar.gz";
constexpr const char *MANIFEST_FILE = "manifest.txt";
constexpr size_t STAMP_BYTES = 4;  // the packed file's first bytes, big-endian
constexpr size_t SERIAL_FIELD = 2; // the service log's third field

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string nth_field(const std::string &line, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find('\t', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    return line.substr(at, line.find('\t', at) - at);
}

std::string hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        hex += digits[u >> 4];
        hex += digits[u & 0x0F];
    }
    return hex;
}

// A line of bytes the radio sent whose hex holds the serial's, byte-aligned.
bool names_serial(const std::string &line, const std::string &serial_hex)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.compare(space, 3, " < ") != 0) return false;
    const std::string hex = line.substr(line.rfind(' ') + 1);
    for (size_t at = hex.find(serial_hex); at != std::string::npos; at = hex.find(serial_hex, at + 1))
        if (at % 2 == 0) return true;
    return false;
}

bool is_attempt_start(const std::string &line)
{
    const size_t space = line.find(' ');
    return space != std::string::npos && line.compare(space + 1, std::string::npos, ATTEMPT_BEGINS) == 0;
}

// The local time of when, in strftime's format.
std::string stamp_text(std::time_t when, const char *format)
{
    std::tm local {};
    localtime_r(&when, &local);
    char text[48];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string packed_file_stamp()
{
    FileHandle file(open_file_for_reading(PACKED_IMAGE_FILE));
    unsigned char bytes[STAMP_BYTES];
    if (!file.is_open() || read_file_at(file.fd(), bytes, sizeof bytes, 0) != static_cast<long>(STAMP_BYTES))
        return std::string("none: no readable ") + PACKED_IMAGE_FILE + " here";
    unsigned long stamp = 0;
    for (const unsigned char b : bytes) stamp = (stamp << 8) | b;
    return packed_stamp_field(stamp);
}

bool begins_as_trace(const std::string &path)
{
    FileHandle file(open_file_for_reading(path.c_str()));
    char head[32] = {};
    const size_t n = std::strlen(TRACE_HEADER);
    return file.is_open() && read_file_at(file.fd(), head, n, 0) == static_cast<long>(n) &&
           std::strncmp(head, TRACE_HEADER, n) == 0;
}

std::string base_name(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the bundle holds, with the manifest's line for each file.
struct BundleContents {
    std::vector<TarEntry> entries;
    std::vector<std::string> manifest;
};

void add_log(const std::string &top, const std::string &serial_field, BundleContents &contents)
{
    // The log of a depot grows for years: read a line at a time, keep only
    // the headers and this radio's lines.
    ServiceLogStream log(SERVICE_LOG_FILE);
    std::string mine;
    size_t lines = 0;
    std::string_view line;
    while (log.next_line(line)) {
        const std::string text(line);
        size_t one = 0;
        mine += service_log_lines_of(text, serial_field, one);
        lines += one;
    }
    if (lines == 0) return;
    contents.entries.push_back({top + SERVICE_LOG_FILE, mine});
    contents.manifest.push_back(std::string(SERVICE_LOG_FILE) + ": " + std::to_string(lines) + " line" +
                                (lines == 1 ? "" : "s") + " of this radio from " + SERVICE_LOG_FILE);
}

void add_traces(const std::string &top, const BundleRequest &request, const std::string &serial,
                BundleContents &contents, FILE *err)
{
    std::vector<std::string> paths;
    std::vector<std::string> here;
    if (list_regular_files(".", here))
        for (const std::string &name : here)
            if (begins_as_trace(name)) paths.push_back(name);
    for (const std::string &named : request.traces) paths.push_back(named);
    std::vector<std::string> taken_names;
    for (const std::string &path : paths) {
        std::string text;
        if (!read_whole_file(path.c_str(), text)) {
            std::fprintf(err, "mptupg: %s is left out: it cannot be read\n", path.c_str());
            continue;
        }
        size_t kept = 0;
        size_t all = 0;
        const std::string mine = trace_attempts_of(text, serial, kept, all);
        if (mine.empty()) continue;
        std::string name = base_name(path);
        if (name.empty() || name == "." || name == "..") name = "trace";
        for (int n = 2; std::find(taken_names.begin(), taken_names.end(), name) != taken_names.end(); ++n)
            name = base_name(path) + "-" + std::to_string(n);
        taken_names.push_back(name);
        contents.entries.push_back({top + "traces/" + name, mine});
        contents.manifest.push_back("traces/" + name + ": from " + path + ", " +
                                    (all == 0 ? std::string("whole (no attempt marks)")
                                              : std::to_string(kept) + " of its " + std::to_string(all) +
                                                    " attempts, those that read this radio"));
    }
}

void add_archived_codeplugs(const std::string &top, const std::string &serial, BundleContents &contents)
{
    std::vector<std::string> names;
    if (!list_regular_files(CODEPLUG_ARCHIVE_FOLDER, names)) return;
    const std::string prefix =
        archive_serial_text(reinterpret_cast<const unsigned char *>(serial.data())) + "-";
    for (const std::string &name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = std::string(CODEPLUG_ARCHIVE_FOLDER) + "/" + name;
        std::string bytes;
        if (!read_whole_file(path.c_str(), bytes)) continue;
        contents.entries.push_back({top + path, bytes});
        contents.manifest.push_back(path + ": the archived original, " + std::to_string(bytes.size()) + " bytes");
    }
}

}  // namespace

BundleRequest bundle_request(const std::string &serial, const std::vector<char *> &rest)
{
    BundleRequest request;
    request.serial = serial;
    for (size_t i = 1; i < rest.size() && rest[i] != nullptr; ++i) {
        const std::string arg = rest[i];
        if (arg == "-o") {
            if (i + 1 >= rest.size() || rest[i + 1] == nullptr) {
                request.problem = "-o needs a file name";
                return request;
            }
            request.output = rest[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            request.problem = "--bundle takes -o FILE and trace files, not " + arg;
            return request;
        } else {
            request.traces.push_back(arg);
        }
    }
    return request;
}

bool serial_number_bytes(const std::string &text, std::string &bytes, std::string &problem)
{
    bytes.clear();
    if (text.compare(0, std::strlen(HEX_PREFIX), HEX_PREFIX) == 0) {
        const std::string hex = text.substr(std::strlen(HEX_PREFIX));
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            char *end = nullptr;
            const std::string pair = hex.substr(i, 2);
            const long byte = std::strtol(pair.c_str(), &end, 16);
            if (*end != '\0') break;
            bytes += static_cast<char>(byte);
        }
        if (bytes.size() * 2 == hex.size() && bytes.size() == SERIAL_NUMBER_LENGTH) return true;
        problem = "a serial number in hex is hex: and " + std::to_string(2 * SERIAL_NUMBER_LENGTH) + " digits";
        return false;
    }
    if (text.empty() || text.size() > SERIAL_NUMBER_LENGTH) {
        problem = "a serial number has 1 to " + std::to_string(SERIAL_NUMBER_LENGTH) +
                  " characters, as the service log shows it";
        return false;
    }
    bytes = text;
    bytes.resize(SERIAL_NUMBER_LENGTH, ' ');  // the radio pads its numbers with blanks
    return true;
}

std::string service_log_lines_of(const std::string &log, const std::string &serial_field, size_t &lines)
{
    std::string kept;
    lines = 0;
    for (const std::string &line : split_lines(log)) {
        if (line.compare(0, 6, "start\t") == 0) {
            kept += line + "\n";
        } else if (nth_field(line, SERIAL_FIELD) == serial_field) {
            kept += line + "\n";
            ++lines;
        }
    }
    return kept;
}

std::string trace_attempts_of(const std::string &trace, const std::string &serial, size_t &kept, size_t &all)
{
    const std::string serial_hex = hex_of(serial);
    // Pieces: what comes before the first attempt, then each attempt.
    std::vector<std::string> pieces(1);
    std::vector<bool> named(1, false);
    for (const std::string &line : split_lines(trace)) {
        if (is_attempt_start(line)) {
            pieces.emplace_back();
            named.push_back(false);
        }
        pieces.back() += line + "\n";
        if (names_serial(line, serial_hex)) named.back() = true;
    }
    all = pieces.size() - 1;
    kept = 0;
    if (all == 0) return named[0] ? pieces[0] : "";
    std::string mine;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (!named[i]) continue;
        mine += pieces[i];
        ++kept;
    }
    return kept == 0 ? "" : pieces[0] + mine;
}

int write_support_bundle(const BundleRequest &request, FILE *out, FILE *err)
{
    std::string serial;
    std::string problem = request.problem;
    if (problem.empty()) serial_number_bytes(request.serial, serial, problem);
    if (!problem.empty()) {
        std::fprintf(err, "mptupg: %s\n", problem.c_str());
        return EXIT_USAGE;
    }
    const std::time_t now = std::time(nullptr);
    const std::string serial_name = archive_serial_text(reinterpret_cast<const unsigned char *>(serial.data()));
    const std::string folder = BUNDLE_PREFIX + serial_name + "-" + stamp_text(now, "%Y%m%d-%H%M%S");
    const std::string top = folder + "/";
    const std::string output = request.output.empty() ? folder + BUNDLE_SUFFIX : request.output;

    BundleContents contents;
    const std::string serial_field = identity_field(serial);
    add_log(top, serial_field, contents);
    add_traces(top, request, serial, contents, err);
    add_archived_codeplugs(top, serial, contents);
    if (contents.entries.empty()) {
        std::fprintf(err, "mptupg: nothing of radio %s here (no line in %s, no trace that read it, nothing in %s/): "
                          "no bundle written\n", serial_field.c_str(), SERVICE_LOG_FILE, CODEPLUG_ARCHIVE_FOLDER);
        return EXIT_FAILED;
    }
    std::string manifest = "mptupg support bundle\nserial: " + serial_field + "\nmade: " + stamp_text(now, "%Y-%m-%d %H:%M:%S %z") +
                           "\nhost: " + this_machine_name() + "\nrelease: mptupg " MPT_RELEASE +
                           "\nimage file: " + std::string(PACKED_IMAGE_FILE) + " " + packed_file_stamp() + "\nfiles:\n";
    for (const std::string &line : contents.manifest) manifest += "  " + line + "\n";
    contents.entries.insert(contents.entries.begin(), TarEntry{top + MANIFEST_FILE, manifest});

    std::string archive;
    std::string error;
    if (!make_tar_gz(contents.entries, now, archive, error)) {
        std::fprintf(err, "mptupg: the bundle could not be made: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    const int written = write_new_file_durably(output.c_str(), archive.data(), archive.size());
    if (written == DURABLE_NAME_TAKEN) {
        std::fprintf(err, "mptupg: %s exists; it is left as it is: name another file with -o\n", output.c_str());
        return EXIT_FAILED;
    }
    if (written != 0) {
        std::fprintf(err, "mptupg: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return EXIT_FAILED;
    }
    for (const std::string &line : contents.manifest) std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "wrote %s (%zu bytes): send it to support\n", output.c_str(), archive.size());
    return EXIT_OK;
}
