/*
 * Decides where a port's wire trace goes. station_trace_problem checks the setting, and
 * station_trace_path builds the file name on the assumption that the setting passed: it looks at
 * no path itself and treats a setting without %p as a directory.
 */
#include "station/station_traces.h"

#include "platform/files.h"
#include "station/station_port.h"

namespace {

constexpr const char *PORT_TAG_MARK = "%p";

bool names_a_directory(const std::string &setting)
{
    PathFacts facts;
    if (!look_at_path(setting.c_str(), facts)) return false;
    if (facts.kind == PathKind::directory) return true;
    // A link to a directory is followed: the trace directory may live elsewhere.
    return facts.kind == PathKind::symbolic_link && exists_and_is_not_regular_file((setting + "/.").c_str());
}

}  // namespace

std::string station_trace_problem(const std::string &setting)
{
    if (setting.find(PORT_TAG_MARK) != std::string::npos || names_a_directory(setting)) return "";
    return "for --station MPTUPG_TRACE names a directory (one trace per port in it) "
           "or a file name with %p, which stands for the port";
}

// With %p the tag replaces each mark: "a-%p-%p.txt" for /dev/ttyUSB0 gives
// "a-ttyUSB0-ttyUSB0.txt".
std::string station_trace_path(const std::string &setting, const std::string &device)
{
    const std::string tag = station_port_tag(device);
    const size_t mark = setting.find(PORT_TAG_MARK);
    if (mark != std::string::npos) {
        std::string path = setting;
        // The search goes on behind the tag just put in, so a tag that itself held %p could not
        // keep the loop running.
        for (size_t at = mark; at != std::string::npos; at = path.find(PORT_TAG_MARK, at + tag.size()))
            path.replace(at, 2, tag);
        return path;
    }
    const bool ends_in_slash = !setting.empty() && setting.back() == '/';
    return setting + (ends_in_slash ? "" : "/") + "mptupg-" + tag + ".trace";
}
