// The fixture disks' manifest (../shared/fixtures/disks/MANIFEST.tsv): where each tune lies on
// which disk, in which file, and as what.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zebrin::test {

struct DiskPlacement {
    std::string image;    // the disk image's file name
    std::string file;     // the file on the disk: "MUSIC/SEA.CMC"
    std::string tune;     // the tune file it was written from, in cmc-archive/tunes/
    unsigned address = 0; // the module's load address
    std::int64_t length = 0;
    std::int64_t offset = 0; // the module's first byte in the disk's file
    bool deleted = false;
};

// The manifest's lines, in order; none where the folder holds no manifest.
std::vector<DiskPlacement> readDiskManifest(const std::filesystem::path& disks);

} // namespace zebrin::test
