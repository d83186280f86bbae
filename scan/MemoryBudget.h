// The memory the scan's jobs share: each job holds its image's bytes from one budget, and one
// that would pass it waits until others have given theirs back, so that many large files scanned
// at once need no more memory than one at a time. The oldest job never waits (it is the one the
// report waits for, and the others' memory comes back only after it), so the scan always goes on;
// it may pass the budget, and then at worst meets "Not enough memory" itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zebrin::scan {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) : total_(bytes) {}

    // What a run of `jobs` jobs may hold at once on this machine: a share of the memory that is
    // free, and less than an address-space limit (`ulimit -v`) allows after the program's own
    // needs.
    [[nodiscard]] static std::uint64_t forThisMachine(unsigned jobs);

    // Job `job`'s share of the budget, given back as it ends.
    class Lease {
    public:
        Lease(MemoryBudget& budget, std::size_t job) : budget_(budget), job_(job) {}
        ~Lease() { hold(0); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Holds `bytes` in all from now on: more waits until the budget has them (or this job is
        // the oldest), less gives the rest back.
        void hold(std::uint64_t bytes);
        [[nodiscard]] std::uint64_t held() const { return held_; }

    private:
        MemoryBudget& budget_;
        std::size_t job_;
        std::uint64_t held_ = 0;
    };

    // The oldest job still running: jobs before it are all done.
    void setOldest(std::size_t job);

    [[nodiscard]] std::uint64_t total() const { return total_; }
    [[nodiscard]] std::uint64_t used() const;

private:
    const std::uint64_t total_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t used_ = 0;
    std::size_t oldest_ = 0;
};

} // namespace zebrin::scan
