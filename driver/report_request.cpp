#include "driver/report_request.h"

#include "servicelog/log_field_text.h"
#include "servicelog/log_time.h"

namespace {

constexpr int EXIT_USAGE = 2;

struct FormatName {
    const char *name;
    ReportFormat format;
};
constexpr FormatName FORMATS[] = {
    {"text", ReportFormat::text},
    {"csv", ReportFormat::csv},
    {"json", ReportFormat::json},
};

}  // namespace

std::string report_request(const LongOptions &options, ReportRequest &request)
{
    if (!options.format.empty()) {
        bool known = false;
        for (const FormatName &f : FORMATS)
            if (options.format == f.name) {
                request.format = f.format;
                known = true;
            }
        if (!known) return "--format is text, csv or json, not " + visible(options.format);
    }
    if (!options.since.empty()) {
        if (!typed_time_utc(options.since, request.since))
            return "--since takes a date, YYYY-MM-DD [HH:MM[:SS]] [+HH:MM], not " + visible(options.since);
        request.since_given = true;
    }
    for (int i = 1; i < options.rest_count(); ++i) {
        const std::string source = options.rest[static_cast<size_t>(i)];
        if (!source.empty() && source[0] == '-') return "--report takes logs and directories, not " + visible(source);
        request.sources.push_back(source);
    }
    return "";
}

int run_report(const LongOptions &options, FILE *out, FILE *err)
{
    ReportRequest request;
    const std::string problem = report_request(options, request);
    if (!problem.empty()) {
        std::fprintf(err, "mptupg: %s\n", problem.c_str());
        return EXIT_USAGE;
    }
    return print_report(request, out, err);
}
