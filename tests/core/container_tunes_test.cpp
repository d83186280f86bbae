// Every tune the fixture disks hold, read through the container layer and recognised in its file
// with the map that file gives: at its own address, whole, at the offset the manifest says.
#include "DiskManifest.h"
#include "TestFiles.h"
#include "containers/Container.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <map>

namespace zebrin {
namespace {

namespace fs = std::filesystem;

TEST(ContainerTunes, EachTuneOfTheFixtureDisksLiesWholeAtItsAddress) {
    const auto disks = test::fixturesDir("disks");
    const auto archive = test::fixturesDir("cmc-archive");
    if (!disks || !archive)
        GTEST_SKIP() << "the real disk images and the tunes on them are not here";
    const std::vector<test::DiskPlacement> placements = test::readDiskManifest(*disks);
    ASSERT_FALSE(placements.empty());
    std::map<std::string, std::optional<Unpacked>> unpacked;
    for (const test::DiskPlacement& p : placements) {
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
