/*
 * Turns the rows of a tab-separated manifest into placement records, keeping their order and
 * passing over rows with fewer than seven cells.
 */
#include "DiskManifest.h"

#include "TestFiles.h"

namespace zebrin::test {

std::vector<DiskPlacement> readDiskManifest(const std::filesystem::path& disks) {
    std::vector<DiskPlacement> all;
    for (const std::vector<std::string>& cells : readTsvRows(disks / "MANIFEST.tsv")) {
        if (cells.size() < 7)
            continue;
        // The address cell carries one character before its hex digits, which substr drops.
        all.push_back({cells[0], cells[1], cells[2],
                       static_cast<unsigned>(std::stoul(cells[3].substr(1), nullptr, 16)),
                       std::stoll(cells[4]), std::stoll(cells[5]), cells[6] == "deleted"});
    }
    return all;
}

} // namespace zebrin::test
