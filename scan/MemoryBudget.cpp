#include "scan/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zebrin::scan {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The memory the system could give without swapping: MemAvailable where Linux tells it, the
// physical memory otherwise.
std::uint64_t availableMemory() {
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (info >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
#ifndef _WIN32
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
#endif
    return std::uint64_t{4} << 30;
}

} // namespace

std::uint64_t MemoryBudget::forThisMachine(unsigned jobs) {
    std::uint64_t budget = availableMemory() / 4 * 3;
#ifndef _WIN32
    // The program's code and libraries, each thread's stack and allocation arena, the buffers
    // of reading and unpacking: all outside the images, all within the address-space limit.
    const std::uint64_t own = 96 * kMiB + std::uint64_t{jobs} * 12 * kMiB;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            const auto cur = static_cast<std::uint64_t>(limit.rlim_cur);
            budget = std::min(budget, cur > own ? cur - own : cur / 4);
        }
    }
#endif
    return std::max(budget, 16 * kMiB);
}

void MemoryBudget::Lease::hold(std::uint64_t bytes) {
    std::unique_lock lock(budget_.lock_);
    if (bytes <= held_) {
        budget_.used_ -= held_ - bytes;
        held_ = bytes;
        budget_.changed_.notify_all();
        return;
    }
    const std::uint64_t more = bytes - held_;
    budget_.changed_.wait(
        lock, [&] { return budget_.used_ + more <= budget_.total_ || job_ <= budget_.oldest_; });
    budget_.used_ += more;
    held_ = bytes;
}

void MemoryBudget::setOldest(std::size_t job) {
    const std::lock_guard lock(lock_);
    oldest_ = job;
    changed_.notify_all();
}

std::uint64_t MemoryBudget::used() const {
    const std::lock_guard lock(lock_);
    return used_;
}

} // namespace zebrin::scan
