#include "upgrade/codeplug_files_check.h"

#include <cerrno>

#include "core/result_codes.h"
#include "platform/files.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/codeplug_backup.h"

namespace {

CodeplugFileFault fault;

int refuse(const std::string &name, const std::string &words)
{
    fault.name = name;
    fault.words = words;
    return RESULT_FILE_OPEN_FAILED;
}

// What a name holds that is not the file it should be, in words.
const char *not_a_file_words(PathKind kind)
{
    switch (kind) {
    case PathKind::directory: return "a directory, not a file: move it aside";
    case PathKind::symbolic_link: return "a symbolic link: put the file itself here";
    case PathKind::fifo: return "a FIFO, not a file: remove it";
    default: return "not a regular file: remove it";
    }
}

int check_archive_folder()
{
    const char *name = CODEPLUG_ARCHIVE_FOLDER;
    PathFacts facts;
    if (!look_at_path(name, facts)) return refuse(name, file_error_text(errno));
    switch (facts.kind) {
    case PathKind::none: return RESULT_OK;  // made when the first codeplug is archived
    case PathKind::directory: break;
    case PathKind::symbolic_link:
        // The customers' codeplugs would be kept wherever the link leads.
        return refuse(name, "a symbolic link: the archive must be a folder of this directory");
    case PathKind::regular_file: return refuse(name, "a file, not the archive folder: move it aside");
    default: return refuse(name, "not a folder: move it aside");
    }
    if (!directory_accepts_new_files_in(name))
        return refuse(name, std::string("no file can be made in the archive folder: ") + file_error_text(errno));
    return RESULT_OK;
}

// The backup is read when it is there; the durable write that makes it
// replaces the name alone, so a second name of the file is no harm.
int check_backup(const std::string &name)
{
    PathFacts facts;
    if (!look_at_path(name.c_str(), facts)) return refuse(name, file_error_text(errno));
    if (facts.kind == PathKind::none || facts.kind == PathKind::regular_file) return RESULT_OK;
    return refuse(name, not_a_file_words(facts.kind));
}

int check_transfer_file(const std::string &name)
{
    PathFacts facts;
    if (!look_at_path(name.c_str(), facts)) return refuse(name, file_error_text(errno));
    if (facts.kind == PathKind::none) return RESULT_OK;
    // Only ever made by this program, and removed after each attempt.
    if (facts.kind == PathKind::symbolic_link) return refuse(name, "a symbolic link: remove it");
    if (facts.kind != PathKind::regular_file) return refuse(name, not_a_file_words(facts.kind));
    // Written in place: through a second name it would change a file elsewhere.
    if (facts.links != 1) return refuse(name, "a hard link to a file elsewhere: remove it");
    return RESULT_OK;
}

}  // namespace

int check_codeplug_step_files(const CodeplugFiles &files)
{
    forget_codeplug_file_fault();
    int result = check_room_for_codeplug_files();
    if (result == RESULT_OK) result = check_archive_folder();
    if (result == RESULT_OK) result = check_backup(files.backup);
    if (result == RESULT_OK) result = check_transfer_file(files.transfer);
    return result;
}

const CodeplugFileFault &last_codeplug_file_fault() { return fault; }

void forget_codeplug_file_fault() { fault = CodeplugFileFault(); }
