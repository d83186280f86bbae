#include "image/GzipImage.h"

#include "common/Allocation.h"
#include "common/FileError.h"
#include "image/PiecedBytes.h"
#include "image/ReadErrors.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <new>
#include <vector>

namespace zebrin {

namespace {

// zlib's window bits for a gzip stream.
constexpr int kGzipWindow = 16 + MAX_WBITS;

Error damaged() {
    return Error("The compressed file is damaged");
}

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&stream_, kGzipWindow) != Z_OK)
            throw outOfMemory();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

// The decompressed bytes: the first 64 apart, as they are the header when more follow, the rest
// gathered in pieces, so that a stream that passes the image limit, or ends early, has held no
// more than it gave, and the image is never held twice.
class Output {
public:
    Output(std::uint64_t firstPiece, std::uint64_t limit, std::size_t headSize, const HoldFn& hold)
        : headSize_(headSize), rest_(firstPiece, limit, hold) {}

    // Room for the next bytes.
    std::span<std::uint8_t> room() {
        if (headFilled_ < headSize_)
            return std::span(head_.data() + headFilled_, headSize_ - headFilled_);
        return rest_.room();
    }
    void produced(std::size_t count) {
        if (headFilled_ < headSize_)
            headFilled_ += count;
        else
            rest_.produced(count);
    }

    // The bytes the header rule skipped: none where no more than the header came.
    Bytes skipped() const {
        return rest_.size() == 0
                   ? Bytes()
                   : Bytes(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(headFilled_));
    }

    // The image by the header rule: the header is skipped when more than its 64 bytes came.
    Bytes take() {
        if (rest_.size() == 0)
            return Bytes(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(headFilled_));
        return rest_.take();
    }

private:
    std::size_t headSize_;
    std::array<std::uint8_t, kImageHeaderSize> head_{};
    std::size_t headFilled_ = 0;
    PiecedBytes rest_;
};

// One call of inflate into the output's next room; true when the stream has ended. A stream
// that can go no further (bad data, or input that is not there) is damaged.
// At most this much output a step, so that a caller is told as it comes out.
constexpr std::size_t kStepOutput = std::size_t{4} << 20;

bool inflateStep(z_stream* stream, Output& out) {
    const std::span<std::uint8_t> room = out.room();
    stream->next_out = room.data();
    stream->avail_out = static_cast<uInt>(std::min(room.size(), kStepOutput));
    const uInt outBefore = stream->avail_out;
    const uInt inBefore = stream->avail_in;
    const int result = inflate(stream, Z_NO_FLUSH);
    out.produced(outBefore - stream->avail_out);
    if (result == Z_STREAM_END)
        return true;
    if (result == Z_MEM_ERROR)
        throw outOfMemory();
    const bool progressed = outBefore != stream->avail_out || inBefore != stream->avail_in;
    if ((result != Z_OK && result != Z_BUF_ERROR) || !progressed)
        throw damaged();
    return false;
}

// A piece room a claim may take before any of it is unpacked: real images pack at most about
// this well, apart from long runs of one byte, which then take further pieces.
constexpr std::uint64_t kBelievedRatio = 64;
constexpr std::uint64_t kBelievedAlways = std::uint64_t{16} << 20;

} // namespace

bool startsWithGzipMagic(std::FILE* file) {
    const long at = std::ftell(file);
    std::uint8_t first[2] = {};
    const std::size_t got = std::fread(first, 1, 2, file);
    std::clearerr(file);
    std::fseek(file, at, SEEK_SET);
    return got == 2 && startsWithGzipMagic(std::span<const std::uint8_t>(first, got));
}

bool startsWithGzipMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == kGzipMagic[0] && bytes[1] == kGzipMagic[1];
}

namespace {

// A stream shorter than a gzip header and trailer has none to believe.
constexpr std::uint64_t kShortestGzip = 18;

std::uint64_t sizeInTrailer(const std::uint8_t* last4) {
    return last4[0] | last4[1] << 8 | last4[2] << 16 | std::uint64_t{last4[3]} << 24;
}

} // namespace

std::uint64_t gzipTrailerSize(std::FILE* file, std::uint64_t fileSize) {
    if (fileSize < kShortestGzip)
        return 0;
    const long at = std::ftell(file);
    std::uint8_t trailer[4] = {};
    const bool read = std::fseek(file, -4, SEEK_END) == 0 && std::fread(trailer, 1, 4, file) == 4;
    std::fseek(file, at, SEEK_SET);
    return read ? sizeInTrailer(trailer) : 0;
}

Bytes unpackGzipBytes(std::span<const std::uint8_t> stream, std::uint64_t limit, const HoldFn& hold,
                      const std::function<void()>& unpacking) {
    std::size_t at = 0;
    const ReadSomeFn read = [&](std::span<std::uint8_t> into) {
        const std::size_t n = std::min(into.size(), stream.size() - at);
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
        at += n;
        return n;
    };
    const std::uint64_t expected =
        stream.size() >= kShortestGzip ? sizeInTrailer(stream.data() + stream.size() - 4) : 0;
    return unpackGzip(read, expected, stream.size(), HeaderRule::None, limit, hold, nullptr,
                      unpacking);
}

Bytes unpackGzip(const ReadSomeFn& read, std::uint64_t expectedSize, std::uint64_t compressedSize,
                 HeaderRule header, std::uint64_t limit, const HoldFn& hold, Bytes* skipped,
                 const std::function<void()>& unpacking) {
    // How much output passes between two calls of `unpacking`.
    constexpr std::uint64_t kUnpackingStep = std::uint64_t{4} << 20;
    std::uint64_t nextCall = kUnpackingStep;
    const std::size_t headSize = header == HeaderRule::Skip ? kImageHeaderSize : 0;
    Inflater inflater;
    // Deflate packs at most about 1032 bytes into one: a trailer that claims more is not
    // believed, nor one that passes the limit. One byte more lets the stream end in the piece.
    const bool plausible = expectedSize > headSize && expectedSize - headSize <= limit &&
                           expectedSize / 1032 <= compressedSize;
    const std::uint64_t believed = compressedSize * kBelievedRatio + kBelievedAlways;
    Output out(plausible ? std::min(expectedSize - headSize + 1, believed) : kBelievedAlways, limit,
               headSize, hold);
    std::vector<std::uint8_t> in(kReadBlockSize);
    bool ended = false;  // the last member so far is whole
    bool padded = false; // zero bytes came after it
    for (std::size_t got; (got = read(in)) > 0;) {
        inflater->next_in = in.data();
        inflater->avail_in = static_cast<uInt>(got);
        while (inflater->avail_in > 0) {
            if (ended) {
                while (inflater->avail_in > 0 && *inflater->next_in == 0) {
                    ++inflater->next_in;
                    --inflater->avail_in;
                    padded = true;
                }
                if (inflater->avail_in == 0)
                    break;
                // Another member follows, as concatenated gzip files have; none after padding.
                if (padded || inflateReset(inflater.get()) != Z_OK)
                    throw damaged();
            }
            ended = inflateStep(inflater.get(), out);
            if (unpacking && inflater->total_out >= nextCall) {
                nextCall = inflater->total_out + kUnpackingStep;
                unpacking();
            }
        }
    }
    // Output still held back by the stream: it needs no more input, only room.
    while (!ended) {
        ended = inflateStep(inflater.get(), out);
        if (unpacking && inflater->total_out >= nextCall) {
            nextCall = inflater->total_out + kUnpackingStep;
            unpacking();
        }
    }
    Bytes image = out.take();
    if (image.empty())
        throw Error(kReadBeyondEnd);
    if (skipped)
        *skipped = out.skipped();
    return image;
}

Bytes readGzipImage(std::FILE* file, std::uint64_t fileSize, const ProgressFn& progress,
                    HeaderRule header, std::uint64_t limit, const HoldFn& hold, Bytes* skipped) {
    std::uint64_t done = 0;
    int lastPercent = 0;
    const ReadSomeFn read = [&](std::span<std::uint8_t> into) -> std::size_t {
        if (done == fileSize) {
            if (!atEnd(file))
                throw changedWhileRead();
            return 0;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), fileSize - done));
        errno = 0;
        const std::size_t got = std::fread(into.data(), 1, want, file);
        if (got < want && std::ferror(file))
            throw readError();
        if (progress)
            for (std::uint64_t m = (done / kProgressStep + 1) * kProgressStep; m <= done + got;
                 m += kProgressStep)
                progress(lastPercent = progressPercent(m, fileSize));
        done += got;
        if (got < want)
            throw changedWhileRead();
        return got;
    };
    // While one read unpacks to much, the same percentage again: the caller handles its events.
    const std::function<void()> unpacking = [&] {
        if (progress)
            progress(lastPercent);
    };
    return unpackGzip(read, gzipTrailerSize(file, fileSize), fileSize, header, limit, hold, skipped,
                      unpacking);
}

} // namespace zebrin
