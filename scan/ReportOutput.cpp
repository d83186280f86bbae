/*
 * Gathers text and writes it to the descriptor in large blocks, or sooner when flush is called. A
 * reader that has gone ends the output without a message; other faults are told on standard error.
 */
#include "scan/ReportOutput.h"

#include "common/FileError.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define write _write
#else
#include <unistd.h>
#endif

namespace zebrin::scan {

namespace {
constexpr std::size_t kFlushAt = std::size_t{64} << 10;
}

void ReportOutput::write(std::string_view text) {
    if (!open())
        return;
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt)
        flush();
}

void ReportOutput::flush() {
    std::string_view left = buffer_;
    while (open() && !left.empty()) {
        const auto n = ::write(fd_, left.data(), left.size());
        if (n > 0) {
            // A write may take only part of the text; the rest is offered again.
            left.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE) {
            closed_ = true;
            break;
        }
        // A write of 0 bytes sets no errno, so it is told as a full device.
        const int code = n < 0 ? errno : ENOSPC;
        failed_ = true;
        std::fprintf(stderr, "zebrin-scan: standard output: %s\n",
                     fileErrorText(std::error_code(code, std::generic_category())).c_str());
    }
    buffer_.clear();
}

} // namespace zebrin::scan
