/*
 * Builds a zip archive in memory by letting libarchive write through a callback that appends to a
 * byte vector. Each file goes in as a header followed by its data, and a libarchive failure
 * surfaces as an exception carrying the library's own message.
 */
#include "ArchiveMaker.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace zebrin::test {

namespace {

// libarchive hands back the `out` pointer given at opening, and takes the returned count as the
// number of bytes consumed.
la_ssize_t appendTo(archive*, void* out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto* to = static_cast<std::vector<std::uint8_t>*>(out);
    to->insert(to->end(), bytes, bytes + size);
    return static_cast<la_ssize_t>(size);
}

void check(archive* a, int status) {
    if (status != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
}

} // namespace

std::vector<std::uint8_t>
makeZip(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    std::vector<std::uint8_t> out;
    archive* a = archive_write_new();
    check(a, archive_write_set_format_zip(a));
    check(a, archive_write_set_options(a, "zip:compression=deflate"));
    check(a, archive_write_open2(a, &out, nullptr, appendTo, nullptr, nullptr));
    for (const auto& [name, bytes] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        check(a, archive_write_header(a, entry));
        // This call returns a byte count, not a status, so it is compared with the size instead of
        // going through check.
        if (!bytes.empty() && archive_write_data(a, bytes.data(), bytes.size()) !=
                                  static_cast<la_ssize_t>(bytes.size()))
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory through the callback, so `out` is complete only
    // after it.
    check(a, archive_write_close(a));
    archive_write_free(a);
    return out;
}

} // namespace zebrin::test
