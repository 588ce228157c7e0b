/*
 * Streams libarchive's output into the caller's string through a write callback, one header and
 * body per entry. Every failure returns false with a message, and the owning pointers release the
 * library's objects on each way out. The result is whole only after the final close has succeeded;
 * after a failure the string may hold part of an archive.
 */
#include "driver/tar_gz.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

constexpr int FILE_MODE = 0644;

struct ArchiveFree {
    void operator()(struct archive *a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(struct archive_entry *e) const { archive_entry_free(e); }
};

// Returning n tells the library that the whole block was taken.
la_ssize_t append(struct archive *, void *buffer, const void *bytes, size_t n)
{
    static_cast<std::string *>(buffer)->append(static_cast<const char *>(bytes), n);
    return static_cast<la_ssize_t>(n);
}

// The library's text may be null, which a std::string must not be built from.
std::string words_of(struct archive *a)
{
    const char *words = archive_error_string(a);
    return words != nullptr ? words : "the archive library failed";
}

}  // namespace

bool make_tar_gz(const std::vector<TarEntry> &entries, std::time_t when, std::string &archive, std::string &error)
{
    archive.clear();
    const std::unique_ptr<struct archive, ArchiveFree> a(archive_write_new());
    if (!a || archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
        archive_write_open(a.get(), &archive, nullptr, append, nullptr) != ARCHIVE_OK) {
        error = a ? words_of(a.get()) : "the archive library failed";
        return false;
    }
    for (const TarEntry &file : entries) {
        const std::unique_ptr<struct archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), file.name.c_str());
        // The size must be set before the header goes out, since tar stores it ahead of the data.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.bytes.size()));
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), FILE_MODE);
        archive_entry_set_mtime(entry.get(), when, 0);
        // An empty file is its header alone; a short count from the data call counts as failure.
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
            (!file.bytes.empty() &&
             archive_write_data(a.get(), file.bytes.data(), file.bytes.size()) != static_cast<la_ssize_t>(file.bytes.size()))) {
            error = words_of(a.get());
            return false;
        }
    }
    // Closing writes out the buffered data and the end of the archive. It is called here because
    // the deleter ignores errors.
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        error = words_of(a.get());
        return false;
    }
    return true;
}
