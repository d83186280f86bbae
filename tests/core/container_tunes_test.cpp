// Every tune the fixture disks hold, read through the container layer and recognised in its file
// with the map that file gives: at its own address, whole, at the offset the manifest says.
#include "TestFiles.h"
#include "containers/Container.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace zebrin {
namespace {

namespace fs = std::filesystem;

struct Placement {
    std::string image, file, tune;
    unsigned address = 0;
    std::int64_t length = 0;
    std::int64_t offset = 0; // the module's first byte in the file
};

std::vector<Placement> manifest(const fs::path& disks) {
    std::ifstream in(disks / "MANIFEST.tsv");
    std::vector<Placement> all;
    std::string line;
    std::getline(in, line); // the headings
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() >= 6)
            all.push_back({cells[0], cells[1], cells[2],
                           static_cast<unsigned>(std::stoul(cells[3].substr(1), nullptr, 16)),
                           std::stoll(cells[4]), std::stoll(cells[5])});
    }
    return all;
}

TEST(ContainerTunes, EachTuneOfTheFixtureDisksLiesWholeAtItsAddress) {
    const auto disks = test::fixturesDir("disks");
    const auto archive = test::fixturesDir("cmc-archive");
    if (!disks || !archive)
        GTEST_SKIP() << "the real disk images and the tunes on them are not here";
    const std::vector<Placement> placements = manifest(*disks);
    ASSERT_FALSE(placements.empty());
    std::map<std::string, std::optional<Unpacked>> unpacked;
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.image + "/" + p.file);
        auto& disk = unpacked[p.image];
        if (!disk)
            disk = unpackContainer(test::readFile(*disks / p.image));
        ASSERT_TRUE(disk.has_value());
        const Member* member = nullptr;
        for (const Member& m : disk->members)
            if (memberName(m) == p.file)
                member = &m;
        ASSERT_NE(member, nullptr);
        const auto module =
            recogniseCmcModule(member->bytes, ImageOffset(p.offset), memberMap(*member));
        ASSERT_TRUE(module.has_value());
        EXPECT_EQ(module->address.value, p.address);
        EXPECT_EQ(module->length, p.length);
        // Whole: the module's bytes are those of the tune file it was stored from.
        const std::vector<std::uint8_t> tune = test::readFile(*archive / "tunes" / p.tune);
        ASSERT_GE(tune.size(), 6u);
        const auto from = member->bytes.begin() + p.offset;
        EXPECT_TRUE(std::equal(from, from + module->length, tune.begin() + 6, tune.end()));
    }
}

} // namespace
} // namespace zebrin
