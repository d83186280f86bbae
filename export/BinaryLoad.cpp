#include "export/BinaryLoad.h"

#include "export/AtomicFile.h"

#include "common/Error.h"

#include <algorithm>

namespace zebrin {

namespace fs = std::filesystem;

namespace {

// The file's layout: the marker, one segment header, then the segment's bytes.
struct Layout {
    static constexpr std::uint8_t marker = 0xFF; // twice
    static constexpr std::size_t startAt = 2;
    static constexpr std::size_t endAt = 4;
    static constexpr std::size_t dataAt = 6;
    static constexpr std::int64_t addressSpace = 0x10000;
    static constexpr std::int64_t lastAddress = addressSpace - 1;
};

void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::int64_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

} // namespace

std::vector<std::uint8_t> binaryLoadFile(std::span<const std::uint8_t> image, std::int64_t start,
                                         std::int64_t length,
                                         std::optional<std::uint16_t> address) {
    if (length < 1)
        throw Error("Song length must be at least 1");
    const auto size = static_cast<std::int64_t>(image.size());
    if (start < 0 || start > size || length > size - start)
        throw Error("The selected stretch lies outside the loaded image");
    // Addresses are 16-bit: an image above 64 KiB is memory of several banks, and a stretch in
    // a higher bank loads at its address within the bank. A segment cannot wrap past $FFFF.
    return binaryLoadSegment(
        image.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)),
        address ? *address : static_cast<std::uint16_t>(start % Layout::addressSpace));
}

std::vector<std::uint8_t> binaryLoadSegment(std::span<const std::uint8_t> data,
                                            std::uint16_t address) {
    const auto length = static_cast<std::int64_t>(data.size());
    if (length < 1)
        throw Error("Song length must be at least 1");
    const std::int64_t end = address + length - 1;
    if (end > Layout::lastAddress)
        throw Error("The selected stretch does not fit below address $FFFF");
    std::vector<std::uint8_t> file(Layout::dataAt + data.size());
    file[0] = Layout::marker;
    file[1] = Layout::marker;
    putWord(file, Layout::startAt, address);
    putWord(file, Layout::endAt, end);
    std::copy(data.begin(), data.end(), file.begin() + Layout::dataAt);
    return file;
}
void writeBinaryLoad(std::span<const std::uint8_t> image, std::int64_t start, std::int64_t length,
                     const fs::path& path) {
    const std::vector<std::uint8_t> file = binaryLoadFile(image, start, length);
    writeFileAtomically(path, file);
}

} // namespace zebrin
