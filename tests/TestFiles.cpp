/*
 * Backs the tests with file helpers, a gzip packer and a way to run checks without superuser
 * rights. Temporary folders and the child process share removeFolder, which reports no error, so
 * that it can run in a destructor. On POSIX systems expectInChild looks for a closed folder above
 * the test's own, then starts a child that gives up root, runs the body with its failures
 * intercepted, prints them and turns their number into an exit status. Helpers of that path return
 * their trouble as text, empty for success, because the child has to print it before it ends.
 */
#include "TestFiles.h"

#include "common/Error.h"

#include <zlib.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zebrin::test {

namespace fs = std::filesystem;

// The random number keeps test processes apart, the counter the folders within one process.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() /
                         ("zebrin-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        // create_directory returns false, without throwing, when the folder exists already; the
        // loop then tries another name. Other errors throw at once, so the hundred attempts are
        // for name clashes.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    removeFolder(path_);
}

// The walk yields a folder before it opens it, on the next increment. Adding the owner's rights in
// the body therefore comes just in time for the descent. An error ends the walk, but the removal
// is still tried.
void removeFolder(const fs::path& dir) {
    std::error_code ec;
    // Give back permissions that a test took away, so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators take every byte as it is; formatted reading would skip white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listFolder(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // The order of a directory walk is unspecified, so only the sorted list can be compared with a
    // fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform,
    // and a shorter pattern is the start of a longer one.
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(gen());
    return bytes;
}

std::vector<std::vector<std::string>> readTsvRows(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line); // the headings
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        // Empty cells between tabs are kept, but a tab at the end adds none: "a, tab, tab, b"
        // gives three cells, "a, tab" one. An empty line gives a row without cells.
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::optional<fs::path> fixturesDir(const std::string& sub) {
    fs::path dir = fs::path(ZEBRIN_FIXTURES) / sub;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return dir;
    return std::nullopt;
}

// Exceptions of other types pass through to the caller.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<std::uint8_t> gzipped(const std::vector<std::uint8_t>& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The bound depends on the settings made by deflateInit2, so it is asked for afterwards. With
    // that much room a single Z_FINISH call completes the stream, and no loop is needed.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so that zlib's memory is released before a throw too.
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

bool runningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

#ifdef _WIN32

// No superuser whose rights pass over file permissions, and no fork: the body runs here.
void expectInChild(const fs::path&, ChildRights, const std::function<void()>& body) {
    body();
}

#else

namespace {

// The user and group id of `nobody`, which owns nothing of the system.
constexpr uid_t kNobody = 65534;

// Reads errno, so it belongs directly after the call that failed.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Links are handed over themselves, never followed.
std::string handToNobody(const fs::path& dir) {
    if (::lchown(dir.c_str(), kNobody, kNobody) != 0)
        return systemError("cannot hand " + dir.string() + " to nobody");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (::lchown(it->path().c_str(), kNobody, kNobody) != 0)
            return systemError("cannot hand " + it->path().string() + " to nobody");
    return ec ? "cannot walk " + dir.string() + ": " + ec.message() : std::string();
}

// What stood in the way of giving up root; empty when the process holds no superuser rights now.
std::string giveUpRoot(const fs::path& dir) {
    if (::geteuid() != 0)
        return {};
    // The hand-over needs root's rights, so it comes before they are dropped.
    if (std::string trouble = handToNobody(dir); !trouble.empty())
        return trouble;
    // The user id goes last: without root, the groups could no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return systemError("cannot give up root");
    // Here a setuid that succeeds is the failure, as it shows that root was not given up for good.
    if (::geteuid() == 0 || ::setuid(0) == 0)
        return "root can be taken back";
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0)
        return systemError(dir.string() + " is out of reach of nobody");
    return {};
}

// The folder above `dir` that `nobody` may not pass through (a temporary folder made by
// mktemp -d, say), or nothing. `dir` itself is handed to it.
std::optional<fs::path> closedAbove(const fs::path& dir) {
    // For /tmp/a/b this tries /tmp/a, /tmp and then /, which is its own parent and ends the loop.
    for (fs::path above = fs::absolute(dir).parent_path();; above = above.parent_path()) {
        struct stat st {};
        if (::stat(above.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0 && st.st_uid != kNobody)
            return above;
        if (above == above.parent_path())
            return std::nullopt;
    }
}

// Runs `body`, catching its checks' results, and prints every failure; the number of them.
int runChecked(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        // The inner block ends the interception before the results are read; exceptions are turned
        // into failures inside it, so they are counted as well.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "an exception of unknown type";
        }
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (!r.failed())
            continue;
        ++failures;
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                     r.message());
    }
    return failures;
}

} // namespace

// A skip returns from this function only; the calling test goes on after it.
void expectInChild(const fs::path& dir, ChildRights rights, const std::function<void()>& body) {
    if (rights == ChildRights::Unprivileged && ::geteuid() == 0) {
        if (const auto closed = closedAbove(dir))
            GTEST_SKIP() << "nobody cannot reach " << dir.string() << ": " << closed->string()
                         << " is closed to other users";
    }
    // In this style the child runs the test again from its start up to the statement below, so a
    // folder the test makes on the way is made in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The count starts at 1, so trouble in giving up root fails the child without running the
    // body. The child removes its folder itself because _Exit runs no destructors. The status is
    // cut down to 0 or 1: it holds eight bits, and 256 failures would otherwise read as 0.
    EXPECT_EXIT(
        {
            int failures = 1;
            const std::string trouble =
                rights == ChildRights::Unprivileged ? giveUpRoot(dir) : std::string();
            if (trouble.empty())
                failures = runChecked(body);
            else
                std::fprintf(stderr, "%s\n", trouble.c_str());
            removeFolder(dir);
            std::fflush(stderr);
            // Past the clean-up of the test, which is the parent's to do.
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

std::string numbered(const std::string& prefix, long n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

} // namespace zebrin::test
