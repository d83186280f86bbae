// Standard output as the report goes to it: buffered, and watched for its failures. A reader
// that has gone (`| head`) only ends the report, silently, as it ends any Unix filter; any other
// failure (a full disk, /dev/full) is said once on standard error and fails the run.
#pragma once

#include <string>
#include <string_view>

namespace zebrin::scan {

class ReportOutput {
public:
    explicit ReportOutput(int fd) : fd_(fd) {}
    ~ReportOutput() { flush(); }
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    // Whether what is written still goes anywhere: formatting rows for nobody can stop.
    [[nodiscard]] bool open() const { return !closed_ && !failed_; }
    // Whether a write failed otherwise than by the reader going away.
    [[nodiscard]] bool failed() const { return failed_; }

    void write(std::string_view text);
    void flush();

private:
    int fd_;
    std::string buffer_;
    bool closed_ = false;
    bool failed_ = false;
};

} // namespace zebrin::scan
