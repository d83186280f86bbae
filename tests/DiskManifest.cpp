#include "DiskManifest.h"

#include <fstream>
#include <sstream>

namespace zebrin::test {

std::vector<DiskPlacement> readDiskManifest(const std::filesystem::path& disks) {
    std::ifstream in(disks / "MANIFEST.tsv");
    std::vector<DiskPlacement> all;
    std::string line;
    std::getline(in, line); // the headings
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() < 7)
            continue;
        all.push_back({cells[0], cells[1], cells[2],
                       static_cast<unsigned>(std::stoul(cells[3].substr(1), nullptr, 16)),
                       std::stoll(cells[4]), std::stoll(cells[5]), cells[6] == "deleted"});
    }
    return all;
}

} // namespace zebrin::test
