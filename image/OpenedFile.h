// An image file opened for reading, the one way the window and the scanner open a file by name,
// so that both say the same of a file they cannot read.
#pragma once

#include "common/FileError.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <mutex>
#endif

namespace zebrin {

// The text of a system error as a front end says it.
using FileErrorWording = std::string (*)(std::error_code);

class OpenedFile {
public:
    // Opens `path` without waiting for anything: a pipe nobody writes to is refused at once.
    // Throws Error: a folder is "File access denied" (the system's text for a folder opened as
    // a file), anything else that is not a regular file (a pipe, a device, a socket) "Not a
    // regular file"; what the system refuses is said by `wording`.
    explicit OpenedFile(const std::filesystem::path& path,
                        FileErrorWording wording = fileErrorText);
#ifndef _WIN32
    // Takes over `descriptor`, a regular file open for reading that had `sizeWhenOpened` bytes.
    OpenedFile(int descriptor, std::uint64_t sizeWhenOpened);
#endif
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // The file's size when it was opened, from the file opened and not from whatever bears its
    // name by then.
    [[nodiscard]] std::uint64_t sizeWhenOpened() const {
        return size_;
    }

    // Reads up to `into.size()` bytes at `offset` and returns how many, 0 at the end of the
    // file; a short count is not the end. Safe to call from several threads at once. It leaves
    // the position of stream() where it was, but on Windows, where it seeks the stream under a
    // lock. Throws Error for a read that fails.
    [[nodiscard]] std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

    // The file read in order, from its start when nothing has been read through it yet.
    [[nodiscard]] std::FILE* stream() const {
        return file_;
    }

private:
    [[nodiscard]] Error systemError(int code) const;

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    FileErrorWording wording_ = fileErrorText;
#ifdef _WIN32
    mutable std::mutex seeking_;
#endif
};

} // namespace zebrin
