// Arbitrary images, starts and lengths: the writer either refuses with an Error or makes a file
// that an independent reader loads back as exactly that stretch. Now and then the file is also
// written through a step that fails part-way, which must leave the old file whole.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "export/AtomicFile.h"
#include "export/BinaryLoad.h"
#include "image/AddressMap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Segment {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::span<const std::uint8_t> data;
};

// Reads a one-segment binary load file as a loader does: FF FF, start, end, then exactly
// end - start + 1 bytes.
std::optional<Segment> readSegment(std::span<const std::uint8_t> file) {
    if (file.size() < 6 || file[0] != 0xFF || file[1] != 0xFF)
        return std::nullopt;
    Segment s;
    s.start = file[2] | static_cast<std::uint32_t>(file[3]) << 8;
    s.end = file[4] | static_cast<std::uint32_t>(file[5]) << 8;
    if (s.end < s.start || file.size() - 6 != s.end - s.start + 1)
        return std::nullopt;
    s.data = file.subspan(6);
    return s;
}

// A folder per fuzzing process, removed after each input: libFuzzer ends a timed run without
// the process's exit handlers.
struct WorkDir {
    fs::path path = fs::temp_directory_path() / ("zebrin-fuzz-writer-" + std::to_string(getpid()));
    WorkDir() { fs::create_directories(path); }
    ~WorkDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// How the file is written: over an old file or none, in chunks, failing after `failAt` bytes
// with one of the errors a disk gives, or not at all.
struct WritePlan {
    bool hadOld = false;
    Bytes old;
    bool fails = false;
    std::size_t failAt = 0;
    std::size_t chunk = 1;
    int code = ENOSPC;
};

WritePlan consumePlan(FuzzedDataProvider& in) {
    WritePlan plan;
    plan.hadOld = in.ConsumeBool();
    plan.old = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
    plan.fails = in.ConsumeBool();
    plan.failAt = in.ConsumeIntegral<std::uint16_t>();
    plan.chunk = in.ConsumeIntegralInRange<std::size_t>(1, 1 << 16);
    plan.code = in.PickValueInArray({ENOSPC, EDQUOT, EFBIG, EIO, EINTR});
    return plan;
}

// Afterwards the target holds the new bytes or, after a failure, the old ones (or is still
// missing), and nothing else lies in the folder.
void checkAtomicWrite(const WritePlan& plan, std::span<const std::uint8_t> bytes) {
    const WorkDir dir;
    const fs::path target = dir.path / "tune.xex";
    if (plan.hadOld) {
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(plan.old.data()),
                  static_cast<std::streamsize>(plan.old.size()));
    }
    const zebrin::FileWriteStep step = [&](std::span<const std::uint8_t> all,
                                           const zebrin::FileChunkWriter& write) {
        const std::size_t limit = plan.fails ? std::min(plan.failAt, all.size()) : all.size();
        // At most some 64 writes, so that a run costs little more than the file's bytes.
        const std::size_t chunk = std::max(plan.chunk, all.size() / 64);
        for (std::size_t at = 0; at < limit; at += chunk)
            if (const std::error_code e = write(all.subspan(at, std::min(chunk, limit - at))))
                return e;
        return plan.fails ? std::error_code(plan.code, std::generic_category()) : std::error_code();
    };
    bool threw = false;
    try {
        zebrin::writeFileAtomically(target, bytes, step);
    } catch (const zebrin::Error& e) {
        threw = true;
        CHECK(std::string(e.what()).size() > 0);
    }
    CHECK(threw == plan.fails);
    if (!threw) {
        CHECK(readAll(target) == Bytes(bytes.begin(), bytes.end()));
        CHECK(entries(dir.path) == 1);
    } else if (plan.hadOld) {
        CHECK(readAll(target) == plan.old);
        CHECK(entries(dir.path) == 1);
    } else {
        CHECK(entries(dir.path) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 7);
    const auto imageSize = in.ConsumeIntegralInRange<std::size_t>(0, 0x12000);
    const auto wideStart = in.ConsumeIntegral<std::int64_t>();
    const auto wideLength = in.ConsumeIntegral<std::int64_t>();
    const auto n = static_cast<std::int64_t>(imageSize);
    // Mostly near the image's edges and the last address; now and then anything at all.
    const std::int64_t start = mode == 0 ? wideStart : wideStart % (n + 8) - 4;
    const std::int64_t length = mode == 1 ? wideLength : wideLength % (n + 8) - 4;
    const WritePlan plan = mode == 7 ? consumePlan(in) : WritePlan{};

    // Bytes beyond the input repeat it, so a large image costs no large input. Copied in
    // doubling blocks: a byte loop here would be instrumented and cost more than the writer.
    Bytes pattern = in.ConsumeRemainingBytes<std::uint8_t>();
    if (pattern.empty())
        pattern.push_back(0x5A);
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[imageSize + 1]);
    std::size_t filled = std::min(pattern.size(), imageSize);
    std::memcpy(buffer.get(), pattern.data(), filled);
    while (filled < imageSize) {
        const std::size_t more = std::min(filled, imageSize - filled);
        std::memcpy(buffer.get() + filled, buffer.get(), more);
        filled += more;
    }
    const std::span<const std::uint8_t> image(buffer.get(), imageSize);

    const bool writable = length >= 1 && start >= 0 && start <= n && length <= n - start &&
                          start % 0x10000 + length - 1 <= 0xFFFF;
    Bytes file;
    try {
        const zebrin::ImageOffset from(start);
        file = zebrin::binaryLoadFile(image, from, length, zebrin::addressInBank(from));
    } catch (const zebrin::Error&) {
        CHECK(!writable);
        return 0;
    }
    CHECK(writable);
    const auto segment = readSegment(file);
    CHECK(segment.has_value());
    CHECK(segment->start == start % 0x10000);
    CHECK(segment->end - segment->start + 1 == length);
    CHECK(std::memcmp(segment->data.data(), image.data() + start, segment->data.size()) == 0);

    if (mode == 7)
        checkAtomicWrite(plan, file);
    return 0;
}
