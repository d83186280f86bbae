#include "scan/StreamedBytes.h"

#include "common/Allocation.h"
#include "common/HugePages.h"
#include "image/ReadErrors.h"

#include <algorithm>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace zebrin::scan {

namespace {

// How far ahead of the bytes memory is held and made ready, and how much at a time: a few of
// the system's huge pages.
constexpr std::size_t kAhead = std::size_t{32} << 20;
constexpr std::size_t kPrepareStep = std::size_t{4} << 20;

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

std::unique_ptr<StreamedBytes> StreamedBytes::reserve(std::uint64_t limit, HoldFn hold) {
    beforeAllocating(LargeBuffer::Image);
    // One byte more than the limit, so that passing it shows.
    const std::size_t reserved = roundUp(static_cast<std::size_t>(limit) + 1, pageSize());
    void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    adviseHugePages(base, reserved);
    return std::unique_ptr<StreamedBytes>(
        new StreamedBytes(static_cast<std::uint8_t*>(base), reserved, limit, std::move(hold)));
}

StreamedBytes::StreamedBytes(std::uint8_t* base, std::size_t reserved, std::uint64_t limit,
                             HoldFn hold)
    : base_(base), reserved_(reserved), limit_(limit), hold_(std::move(hold)) {
    try {
        preparer_ = std::thread([this] { prepare(); });
    } catch (const std::system_error&) {
        // No thread: the reads touch the memory themselves.
    }
}

StreamedBytes::~StreamedBytes() {
    stopPreparing();
    if (base_)
        ::munmap(base_, reserved_);
}

void StreamedBytes::prepare() {
    std::size_t done = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [&] { return stop_ || target_ > done; });
        if (stop_)
            return;
        const std::size_t to = std::min(target_, done + kPrepareStep);
        lock.unlock();
        // Pages taken without writing them: the reads may be filling them at the same time.
#ifdef MADV_POPULATE_WRITE
        const bool prepared = ::madvise(base_ + done, to - done, MADV_POPULATE_WRITE) == 0;
#else
        const bool prepared = false; // no such advice here (before Linux 5.14, other systems)
#endif
        lock.lock();
        if (!prepared)
            return; // a system without it: the reads touch the memory themselves
        done = to;
    }
}

void StreamedBytes::stopPreparing() {
    if (!preparer_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_one();
    preparer_.join();
}

std::span<std::uint8_t> StreamedBytes::room() {
    if (size_ >= limit_ + 1)
        throw tooLarge();
    if (held_ - size_ < kAhead / 2 && held_ < reserved_) {
        const std::size_t to = std::min(reserved_, roundUp(size_ + kAhead, kPrepareStep));
        if (hold_)
            hold_(to);
        held_ = to;
        {
            const std::lock_guard lock(mutex_);
            target_ = held_;
        }
        wanted_.notify_one();
    }
    const std::size_t end = std::min<std::size_t>(held_, static_cast<std::size_t>(limit_) + 1);
    return {base_ + size_, end - size_};
}

void StreamedBytes::produced(std::size_t count) {
    size_ += count;
}

std::span<const std::uint8_t> StreamedBytes::finish() {
    stopPreparing();
    if (size_ > limit_)
        throw tooLarge();
    // The memory made ready past the bytes goes back, and so does the address space.
    const std::size_t kept = roundUp(size_, pageSize());
    if (kept < reserved_) {
        ::munmap(base_ + kept, reserved_ - kept);
        reserved_ = kept;
        if (kept == 0)
            base_ = nullptr;
    }
    held_ = size_;
    if (hold_)
        hold_(size_);
    return {base_, size_};
}

} // namespace zebrin::scan
