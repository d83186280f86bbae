// SpartaDOS disks made for tests: as mkatr writes them, with any file, hole or fault a test puts
// in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zebrin::test {

// A SpartaDOS disk as mkatr writes one: boot header and file system fields in sector 1, the
// bitmap from sector 4, then each file as a sector map followed by its data sectors (a long
// file's next map in its run), directories as files of 23-byte entries after a 23-byte header.
class SpartaWriter {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Entry {
        std::uint8_t flags = 0x08;
        int map = 0;
        std::int64_t length = 0;
        std::string name, extension;
    };
    // Where a file's chain lies.
    struct Placed {
        int map = 0; // its first sector map
        std::vector<int> maps, data;
    };

    explicit SpartaWriter(int sectorSize = 128, int sectors = 720)
        : size_(sectorSize), sectors_(sectors + 1, Bytes(static_cast<std::size_t>(sectorSize))) {
        const int bitmapBytes = (sectors + 1 + 7) / 8;
        bitmaps_ = (bitmapBytes + sectorSize - 1) / sectorSize;
        for (int s = 0; s < bitmaps_; ++s)
            std::fill(sectors_[4 + s].begin(), sectors_[4 + s].end(), std::uint8_t{0xFF});
        next_ = 4 + bitmaps_;
        for (int s = 0; s < next_; ++s)
            markUsed(s);
        for (int s = sectors + 1; s < bitmaps_ * sectorSize * 8; ++s)
            markUsed(s);
        Bytes& first = sectors_[1];
        const Bytes header = {
            0x00, 0x03, 0x00, static_cast<std::uint8_t>(size_ == 128 ? 8 : 9), 0x00,
            0x00, 0x4C, 0x80, static_cast<std::uint8_t>(size_ == 128 ? 8 : 9)};
        std::copy(header.begin(), header.end(), first.begin());
        put(first, 11, sectors);
        first[15] = static_cast<std::uint8_t>(bitmaps_);
        put(first, 16, 4);
        const std::string volume = "DSK_TEST";
        std::copy(volume.begin(), volume.end(), first.begin() + 22);
        first[30] = 40;
        first[31] = size_ == 128 ? 0x80 : 0x00;
        first[32] = 0x20;
        put(first, 40, 0xB0C6); // mkatr without -b leaves the boot file's map unset
    }

    [[nodiscard]] int sectorSize() const { return size_; }
    Bytes& sector(int n) { return sectors_[static_cast<std::size_t>(n)]; }
    [[nodiscard]] int reserve() {
        markUsed(next_);
        return next_++;
    }
    void markUsed(int n) { bitmapByte(n) &= static_cast<std::uint8_t>(~(0x80 >> (n % 8))); }
    void markFree(int n) { bitmapByte(n) |= static_cast<std::uint8_t>(0x80 >> (n % 8)); }

    // Writes `bytes` through sector maps, in the sectors `given` (reserved already) and then in
    // new ones; the data sectors with an index in `holes` are left out, a 0 in the map, their
    // bytes zeros.
    Placed writeFile(const Bytes& bytes, std::vector<int> given = {},
                     const std::set<std::size_t>& holes = {}) {
        Placed placed;
        const auto take = [&] {
            if (given.empty())
                return reserve();
            const int s = given.front();
            given.erase(given.begin());
            return s;
        };
        const std::size_t perMap = (static_cast<std::size_t>(size_) - 4) / 2;
        const std::size_t count = (bytes.size() + size_ - 1) / size_;
        int map = take();
        placed.map = map;
        placed.maps.push_back(map);
        std::size_t inMap = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (inMap == perMap) {
                const int nextMap = take();
                put(sector(map), 0, nextMap);
                put(sector(nextMap), 2, map);
                map = nextMap;
                placed.maps.push_back(map);
                inMap = 0;
            }
            if (holes.count(k) == 0) {
                const int data = take();
                const auto from = k * static_cast<std::size_t>(size_);
                const auto to = std::min(bytes.size(), from + size_);
                std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          bytes.begin() + static_cast<std::ptrdiff_t>(to), sector(data).begin());
                put(sector(map), 4 + 2 * inMap, data);
                placed.data.push_back(data);
            }
            ++inMap;
        }
        return placed;
    }

    // A directory of `entries` whose parent's map is `parent` (0 for the main one).
    Placed writeDirectory(const std::vector<Entry>& entries, int parent, std::vector<int> given,
                          const std::string& name = "MAIN") {
        Bytes dir = entryBytes(
            {0x28, parent, static_cast<std::int64_t>(23 * (entries.size() + 1)), name, ""});
        for (const Entry& e : entries) {
            const Bytes b = entryBytes(e);
            dir.insert(dir.end(), b.begin(), b.end());
        }
        return writeFile(dir, std::move(given));
    }

    void setMainDirectory(int map) { put(sector(1), 9, map); }

    // The disk as an ATR file: sectors 1-3 stored as 128 bytes on a 256-byte disk.
    [[nodiscard]] Bytes atr() const {
        Bytes body;
        for (std::size_t n = 1; n < sectors_.size(); ++n)
            body.insert(body.end(), sectors_[n].begin(),
                        sectors_[n].begin() + (n <= 3 ? 128 : size_));
        const std::size_t units = body.size() / 16;
        Bytes file = {0x96,
                      0x02,
                      static_cast<std::uint8_t>(units),
                      static_cast<std::uint8_t>(units >> 8),
                      static_cast<std::uint8_t>(size_),
                      static_cast<std::uint8_t>(size_ >> 8),
                      static_cast<std::uint8_t>(units >> 16),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
        // Copied into room made first: GCC 12 takes an insert after 16 bytes for an overread.
        file.resize(16 + body.size());
        std::copy(body.begin(), body.end(), file.begin() + 16);
        return file;
    }

    static void put(Bytes& s, std::size_t at, int word) {
        s[at] = static_cast<std::uint8_t>(word);
        s[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }

    static Bytes entryBytes(const Entry& e) {
        Bytes b(23, 0);
        b[0] = e.flags;
        put(b, 1, e.map);
        b[3] = static_cast<std::uint8_t>(e.length);
        b[4] = static_cast<std::uint8_t>(e.length >> 8);
        b[5] = static_cast<std::uint8_t>(e.length >> 16);
        std::fill(b.begin() + 6, b.begin() + 17, std::uint8_t{' '});
        std::copy(e.name.begin(), e.name.end(), b.begin() + 6);
        std::copy(e.extension.begin(), e.extension.end(), b.begin() + 14);
        const Bytes when = {25, 12, 26, 8, 41, 32};
        std::copy(when.begin(), when.end(), b.begin() + 17);
        return b;
    }

private:
    std::uint8_t& bitmapByte(int n) {
        const int byte = n / 8;
        return sector(4 + byte / size_)[static_cast<std::size_t>(byte % size_)];
    }

    int size_;
    std::vector<Bytes> sectors_;
    int bitmaps_ = 1;
    int next_ = 5;
};

} // namespace zebrin::test
