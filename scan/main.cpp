// zebrin-scan: finds the CMC tunes in many image files at once, and extracts them.
#include "common/Error.h"
#include "image/ReadErrors.h"
#include "scan/Extract.h"
#include "scan/Report.h"
#include "scan/Scan.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace zebrin;

namespace {

enum Status { kFound = 0, kNoneFound = 1, kFailed = 2 };

struct Input {
    std::string shown; // as given, or as found below a folder given
    fs::path path;
    std::optional<std::string> error; // known before scanning
};

// The files named, with the files below the folders named when `recursive`, in name order.
std::vector<Input> listInputs(const std::vector<std::string>& names, bool recursive) {
    std::vector<Input> inputs;
    for (const std::string& name : names) {
        const fs::path path(name);
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            inputs.push_back({name, path, std::nullopt});
            continue;
        }
        if (!recursive) {
            inputs.push_back({name, path, "a folder (-r scans the files below it)"});
            continue;
        }
        std::vector<fs::path> below;
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                below.push_back(it->path());
        if (ec)
            inputs.push_back({name, path, ec.message()});
        std::sort(below.begin(), below.end());
        for (const fs::path& file : below)
            inputs.push_back({file.string(), file, std::nullopt});
    }
    return inputs;
}

struct Outcome {
    std::optional<scan::ImageScan> scan;
    std::string error;
};

// One line on standard error, rewritten as files are done.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t files) : files_(files), shown_(isatty(fileno(stderr)) != 0) {}
    void update(std::size_t done, std::uint64_t bytes) {
        if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1))
            return;
        std::fprintf(stderr, "\r%zu of %zu files, %.1f MiB", done, files_,
                     static_cast<double>(bytes) / (1 << 20));
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (drawn_)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    std::size_t files_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Scans every input on the machine's cores, one file per task.
std::vector<Outcome> scanAll(const std::vector<Input>& inputs, HeaderRule header, bool keep,
                             unsigned jobs) {
    std::vector<Outcome> outcomes(inputs.size());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;
    std::uint64_t bytes = 0;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            Outcome& out = outcomes[i];
            std::uint64_t size = 0;
            if (inputs[i].error) {
                out.error = *inputs[i].error;
            } else {
                try {
                    // A file alone is scanned on every core; many share them out.
                    out.scan =
                        scan::scanFile(inputs[i].path, header, keep, inputs.size() == 1 ? jobs : 1);
                    size = out.scan->imageSize;
                } catch (const Error& e) {
                    out.error = e.what();
                } catch (const std::bad_alloc&) {
                    out.error = outOfMemory().what();
                }
            }
            const std::lock_guard lock(mutex);
            ++done;
            bytes += size;
            changed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    const unsigned count =
        std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(inputs.size())));
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back(work);
    ProgressLine progress(inputs.size());
    {
        std::unique_lock lock(mutex);
        while (done < inputs.size()) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            progress.update(done, bytes);
        }
    }
    for (std::thread& w : workers)
        w.join();
    progress.clear();
    return outcomes;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Finds the CMC tunes in Atari 8-bit memory images, disk images and program "
                 "files, and extracts them as binary load files.",
                 "zebrin-scan"};
    std::vector<std::string> names;
    bool recursive = false, raw = false, json = false, force = false;
    std::string extractTo;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    app.add_option("FILE", names, "image files, or folders with -r")->required();
    app.add_flag("-r,--recursive", recursive, "scan the files below the folders given");
    app.add_flag("--raw", raw, "take every byte of a file as image (no 64-byte header is skipped)");
    app.add_flag("--json", json, "print one JSON document instead of rows");
    app.add_option("--extract", extractTo, "write each tune found into DIR as a binary load file")
        ->type_name("DIR");
    app.add_flag("--force", force, "with --extract, replace files that exist");
    app.add_option("-j,--jobs", jobs, "files scanned at once (default: the machine's cores)")
        ->check(CLI::Range(1u, 1024u));
    app.set_version_flag("--version", std::string("zebrin-scan ") + ZEBRIN_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kFailed;
    }
    if (!extractTo.empty() && !fs::is_directory(extractTo)) {
        std::cerr << "zebrin-scan: " << extractTo << ": no such folder to extract into\n";
        return kFailed;
    }

    const std::vector<Input> inputs = listInputs(names, recursive);
    const std::vector<Outcome> outcomes =
        scanAll(inputs, raw ? HeaderRule::None : HeaderRule::Skip, !extractTo.empty(), jobs);

    Status status = kNoneFound;
    bool failed = false;
    std::vector<scan::FileRows> rows;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Outcome& out = outcomes[i];
        if (!out.scan) {
            std::cerr << "zebrin-scan: " << inputs[i].shown << ": " << out.error << '\n';
            failed = true;
            continue;
        }
        rows.push_back({inputs[i].shown, &*out.scan});
        for (const scan::Signature& s : out.scan->signatures)
            if (s.module)
                status = kFound;
    }
    const bool terminal = isatty(fileno(stdout)) != 0;
    scan::printReport(std::cout, rows,
                      json       ? scan::Format::Json
                      : terminal ? scan::Format::Columns
                                 : scan::Format::Tabs);
    std::cout.flush();
    if (!extractTo.empty()) {
        scan::Extractor extractor(extractTo, force);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (outcomes[i].scan &&
                !extractor.extract(inputs[i].path, *outcomes[i].scan, std::cerr))
                failed = true;
    }
    return failed ? kFailed : status;
}
