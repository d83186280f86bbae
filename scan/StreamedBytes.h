// Bytes whose count is known only once they have all come, as standard input's: read into one
// stretch of address space reserved for the most an image may hold. Memory is taken as the bytes
// come and made ready a step ahead of them on a thread of its own, so that the reads are not held
// up by the system's first touch of each page, and the bytes are never joined or copied.
#pragma once

#include "image/PiecedBytes.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace zebrin::scan {

class StreamedBytes {
public:
    // Nothing where the address space cannot be reserved (under a `ulimit -v`, say). `hold` is
    // told the bytes held in all before memory is taken for them (it may wait, or throw).
    [[nodiscard]] static std::unique_ptr<StreamedBytes> reserve(std::uint64_t limit, HoldFn hold);
    ~StreamedBytes();
    StreamedBytes(const StreamedBytes&) = delete;
    StreamedBytes& operator=(const StreamedBytes&) = delete;

    // Room for the next bytes, at least one; throws the too-large error once they have passed
    // the limit.
    std::span<std::uint8_t> room();
    // `count` bytes of the last room were filled.
    void produced(std::size_t count);
    // All the bytes, once they have come: the memory made ready past them is given back. Throws
    // the too-large error for bytes past the limit.
    std::span<const std::uint8_t> finish();

private:
    StreamedBytes(std::uint8_t* base, std::size_t reserved, std::uint64_t limit, HoldFn hold);
    void prepare(); // the thread that makes memory ready
    void stopPreparing();

    std::uint8_t* base_;
    std::size_t reserved_;
    std::uint64_t limit_;
    HoldFn hold_;
    std::size_t size_ = 0; // bytes filled
    std::size_t held_ = 0; // bytes `hold_` was told of: the room given goes no further

    std::mutex mutex_;
    std::condition_variable wanted_;
    std::size_t target_ = 0; // prepared up to here, by the thread
    bool stop_ = false;
    std::thread preparer_;
};

} // namespace zebrin::scan
