// A song's samples as a stream the audio output reads: a thread of its own renders them a
// little ahead into a fixed ring, so the window's thread only copies, and memory stays the same
// however long the song plays.
#pragma once

#include "play/SapRenderer.h"

#include <QIODevice>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace zebrin {

class SampleStream : public QIODevice {
    Q_OBJECT
public:
    // Song `song` of `sap`, opened for reading with the ring already full. Throws Error when
    // the song cannot be played.
    SampleStream(std::span<const std::uint8_t> sap, int song);
    ~SampleStream() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void fill(std::span<const std::int16_t> samples); // with the lock held
    void renderAhead();

    SapRenderer renderer_;
    mutable std::mutex mutex_;
    std::condition_variable roomFreed_;
    std::vector<std::int16_t> ring_;
    std::size_t readAt_ = 0;
    std::size_t filled_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zebrin
