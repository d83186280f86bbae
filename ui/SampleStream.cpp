#include "ui/SampleStream.h"

#include <algorithm>
#include <cstring>

namespace zebrin {

namespace {

// A fifth of a second ahead is far more than the device asks for at once, and small.
constexpr std::size_t kRingSamples = kSampleRate / 5 * kChannels;
// Rendered at a time: a few frames of the Atari's 50 a second.
constexpr std::size_t kChunkSamples = 1024 * kChannels;

} // namespace

SampleStream::SampleStream(std::span<const std::uint8_t> sap, int song)
    : renderer_(sap, song), ring_(kRingSamples) {
    // Full before the device first reads, so that it never starts on an empty stream.
    std::vector<std::int16_t> first(kRingSamples);
    renderer_.render(first);
    fill(first);
    open(QIODevice::ReadOnly);
    thread_ = std::thread([this] { renderAhead(); });
}

SampleStream::~SampleStream() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    roomFreed_.notify_all();
    thread_.join();
}

qint64 SampleStream::bytesAvailable() const {
    const std::lock_guard lock(mutex_);
    return static_cast<qint64>(filled_ * sizeof(std::int16_t)) + QIODevice::bytesAvailable();
}

void SampleStream::fill(std::span<const std::int16_t> samples) {
    for (std::size_t done = 0; done < samples.size();) {
        const std::size_t writeAt = (readAt_ + filled_) % ring_.size();
        const std::size_t n = std::min(samples.size() - done, ring_.size() - writeAt);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(done), n,
                    ring_.begin() + static_cast<std::ptrdiff_t>(writeAt));
        filled_ += n;
        done += n;
    }
}

qint64 SampleStream::readData(char* data, qint64 maxSize) {
    std::size_t n = 0;
    {
        const std::lock_guard lock(mutex_);
        // Whole frames only, so that left and right never swap.
        const auto wanted =
            static_cast<std::size_t>(maxSize) / (sizeof(std::int16_t) * kChannels) * kChannels;
        n = std::min(wanted, filled_);
        for (std::size_t done = 0; done < n;) {
            const std::size_t part = std::min(n - done, ring_.size() - readAt_);
            std::memcpy(data + done * sizeof(std::int16_t), ring_.data() + readAt_,
                        part * sizeof(std::int16_t));
            readAt_ = (readAt_ + part) % ring_.size();
            done += part;
        }
        filled_ -= n;
    }
    roomFreed_.notify_one();
    return static_cast<qint64>(n * sizeof(std::int16_t));
}

void SampleStream::renderAhead() {
    std::vector<std::int16_t> chunk(kChunkSamples);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            roomFreed_.wait(lock,
                            [&] { return stopping_ || ring_.size() - filled_ >= chunk.size(); });
            if (stopping_)
                return;
        }
        try {
            renderer_.render(chunk);
        } catch (...) {
            // The emulator gave up: the song goes on as silence until it is stopped.
            std::fill(chunk.begin(), chunk.end(), std::int16_t{0});
        }
        {
            const std::lock_guard lock(mutex_);
            fill(chunk);
        }
        emit readyRead();
    }
}

} // namespace zebrin
