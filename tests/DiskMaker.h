// Atari DOS 2 and MyDOS disks made for tests and benchmarks: sectors of zeros, a VTOC, a
// directory, files in chained sectors where the caller puts them (125 or 253 bytes a sector, the
// file number and the next sector in the last three), and any byte the caller then spoils.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zebrin::test {

inline constexpr int kDos2Directory = 361;

// A disk made here: sectors of zeros, a VTOC, directories, files in chained sectors where the
// test puts them, and any byte the test then spoils.
class MadeDisk {
public:
    using Bytes = std::vector<std::uint8_t>;

    MadeDisk(int sectors, int sectorSize)
        : sectorSize_(sectorSize), data_(static_cast<std::size_t>(sectors) + 1,
                                         Bytes(static_cast<std::size_t>(sectorSize), 0)) {
        Bytes& vtoc = sector(360);
        vtoc[0] = 2;
        vtoc[1] = 707 & 0xFF;
        vtoc[2] = 707 >> 8;
    }

    int dataSize() const { return sectorSize_ - 3; }
    Bytes& sector(int n) { return data_.at(static_cast<std::size_t>(n)); }

    // The sectors `from` on that a file of `bytes` needs, skipping the VTOC and the directory.
    std::vector<int> run(int from, const Bytes& bytes) const {
        std::vector<int> sectors;
        const auto need = std::max<std::size_t>(1, (bytes.size() + dataSize() - 1) / dataSize());
        for (int s = from; sectors.size() < need; ++s)
            if (s < 360 || s > 368)
                sectors.push_back(s);
        return sectors;
    }

    // Writes `bytes` as file `slot` into `sectors` (16-bit links when `longLinks`) and its entry.
    void put(int slot, const std::string& name, const Bytes& bytes, const std::vector<int>& sectors,
             std::uint8_t flag = 0x42, int directory = kDos2Directory, bool longLinks = false) {
        const auto chunk = static_cast<std::size_t>(dataSize());
        for (std::size_t i = 0; i < sectors.size(); ++i) {
            Bytes& s = sector(sectors[i]);
            const std::size_t at = std::min(bytes.size(), i * chunk);
            const std::size_t used = std::min(chunk, bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), used, s.begin());
            const int next = i + 1 < sectors.size() ? sectors[i + 1] : 0;
            s[chunk] =
                static_cast<std::uint8_t>(longLinks ? next >> 8 : slot << 2 | (next >> 8 & 3));
            s[chunk + 1] = static_cast<std::uint8_t>(next & 0xFF);
            s[chunk + 2] = static_cast<std::uint8_t>(used);
        }
        entry(directory, slot, flag, static_cast<int>(sectors.size()), sectors.front(), name);
    }

    // The entry alone: "NAME.EXT" laid out as 8 + 3 characters padded with spaces.
    void entry(int directory, int slot, std::uint8_t flag, int count, int first,
               const std::string& name) {
        Bytes& s = sector(directory + slot / 8);
        const auto at = static_cast<std::size_t>(slot % 8 * 16);
        const auto dot = name.find('.');
        const std::string base = name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        s[at] = flag;
        s[at + 1] = static_cast<std::uint8_t>(count & 0xFF);
        s[at + 2] = static_cast<std::uint8_t>(count >> 8);
        s[at + 3] = static_cast<std::uint8_t>(first & 0xFF);
        s[at + 4] = static_cast<std::uint8_t>(first >> 8);
        for (std::size_t i = 0; i < 11; ++i) {
            const std::string& part = i < 8 ? base : ext;
            const std::size_t k = i < 8 ? i : i - 8;
            s[at + 5 + i] = static_cast<std::uint8_t>(k < part.size() ? part[k] : ' ');
        }
    }

    // Sets the link of sector `s` to `next`, keeping its file number (10-bit links).
    void link(int s, int next) {
        Bytes& b = sector(s);
        const auto at = static_cast<std::size_t>(dataSize());
        b[at] = static_cast<std::uint8_t>((b[at] & 0xFC) | (next >> 8 & 3));
        b[at + 1] = static_cast<std::uint8_t>(next & 0xFF);
    }
    void longLink(int s, int next) {
        Bytes& b = sector(s);
        const auto at = static_cast<std::size_t>(dataSize());
        b[at] = static_cast<std::uint8_t>(next >> 8);
        b[at + 1] = static_cast<std::uint8_t>(next & 0xFF);
    }

    // The ATR file: sectors 1-3 of 128 bytes on a 256-byte disk, stored "logical".
    Bytes atr() const {
        Bytes file(16, 0);
        for (std::size_t n = 1; n < data_.size(); ++n)
            file.insert(file.end(), data_[n].begin(),
                        data_[n].begin() + (n <= 3 ? 128 : sectorSize_));
        const std::size_t units = (file.size() - 16) / 16;
        file[0] = 0x96;
        file[1] = 0x02;
        file[2] = static_cast<std::uint8_t>(units & 0xFF);
        file[3] = static_cast<std::uint8_t>(units >> 8 & 0xFF);
        file[4] = static_cast<std::uint8_t>(sectorSize_ & 0xFF);
        file[5] = static_cast<std::uint8_t>(sectorSize_ >> 8);
        file[6] = static_cast<std::uint8_t>(units >> 16 & 0xFF);
        return file;
    }

private:
    int sectorSize_;
    std::vector<Bytes> data_; // [0] unused: sectors count from 1
};

struct DiskFile {
    std::string name; // "NAME.EXT"
    std::vector<std::uint8_t> bytes;
};

// The ATR image of a DOS 2.0S disk (720 sectors of 128 bytes) holding `files` in that order (64
// at most), each in the sectors after the one before, from sector 4 on.
std::vector<std::uint8_t> makeDos2Disk(const std::vector<DiskFile>& files);

// A MyDOS disk of 65535 sectors of 256 bytes (the largest ATR) holding `files` files of
// `bytesEach` bytes, file k filled with the byte k, in 16-bit linked sectors one after another.
std::vector<std::uint8_t> largeDos2Disk(int files, std::size_t bytesEach);

} // namespace zebrin::test
