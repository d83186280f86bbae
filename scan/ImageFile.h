// One input read whole for scanning and searched as it is read: a plain file straight into one
// buffer on several threads, a gzip file unpacked, standard input as it comes. Each checks that
// the file keeps the size it had when opened, and holds its memory from the job's lease.
#pragma once

#include "image/ImageLoader.h"
#include "scan/MemoryBudget.h"
#include "scan/Scan.h"
#include "scan/StreamedBytes.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace zebrin::scan {

struct ImageFile {
    std::span<const std::uint8_t> image; // every byte of the file, or of what it unpacks to
    std::vector<Offset> signatures;
    bool compressed = false;
    // Not searched where the file may be a container, whose files are searched instead: then
    // `signatures` is empty until the file turns out to be none.
    bool searched = true;

    std::unique_ptr<std::uint8_t[]> plain; // what `image` lies in: one of the three
    Bytes unpacked;
    std::unique_ptr<StreamedBytes> streamed; // standard input as it came
};

// How an input's bytes are taken: a gzip file unpacked, or (raw) every byte as the file holds it.
// No header is skipped: the file's address map tells where its memory lies.
enum class Reading { Unpacked, Raw };

// Reads and searches the file at `path`, or standard input for "-". The file is opened as the
// window opens it (OpenedFile), and what it cannot read is said in the window's text ("Not a
// regular file" for a pipe, a device or a socket named, "The file changed while it was being
// read" for one whose size changes), and the error of "Not enough memory" where the image
// cannot be held. An empty file is an image without signatures.
[[nodiscard]] ImageFile readImageFile(const std::filesystem::path& path, Reading reading,
                                      unsigned threads, MemoryBudget::Lease& lease);

// The regular file open as `fd`, which had `sizeWhenOpened` bytes when it was opened: what
// readImageFile reads once it has opened a file. It is read through a copy of `fd`, which the
// caller keeps open.
[[nodiscard]] ImageFile readOpenedFile(int fd, std::uint64_t sizeWhenOpened, Reading reading,
                                       unsigned threads, MemoryBudget::Lease& lease);

// The text of a file error as the scanner says it: the window's, but for a loop of links, which
// it names.
[[nodiscard]] std::string fileErrorTextOf(std::error_code ec);

[[nodiscard]] bool isStandardInput(const std::filesystem::path& path);

} // namespace zebrin::scan
