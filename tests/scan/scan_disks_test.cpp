// zebrin-scan on real disk images: each tune in each file of the disk, named by its file, found at
// its own address and extracted whole, with no option given; --members lists the files.
#include "ArchiveMaker.h"
#include "DiskManifest.h"
#include "ScanProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace zebrin::test {
namespace {

namespace fs = std::filesystem;

using Placement = DiskPlacement;

class ScanDisks : public ScanCommand {
protected:
    void SetUp() override {
        const auto disks = fixturesDir("disks");
        const auto archive = fixturesDir("cmc-archive");
        if (!disks || !archive)
            GTEST_SKIP() << "the real disk images and the tunes on them are not here";
        disksDir = *disks;
        tunesDir = *archive / "tunes";
        placements = readDiskManifest(disksDir);
        ASSERT_FALSE(placements.empty());
    }

    fs::path disksDir, tunesDir;
    std::vector<Placement> placements;
};

// Every tune of the manifest: its file's row tells its address and length, and the file extracted
// for it is the tune file it was written from, byte for byte.
TEST_F(ScanDisks, EachTuneOfEachFileIsFoundAtItsAddressAndExtractedWhole) {
    std::map<std::string, std::vector<Placement>> byImage;
    for (const Placement& p : placements)
        byImage[p.image].push_back(p);
    for (const auto& [image, onIt] : byImage) {
        SCOPED_TRACE(image);
        const fs::path out = dir / ("out-" + image);
        const Outcome r = run({"--json", "--extract", out.string(), (disksDir / image).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json rows = nlohmann::json::parse(r.out);
        for (const Placement& p : onIt) {
            SCOPED_TRACE(p.file);
            const nlohmann::json* found = nullptr;
            for (const nlohmann::json& row : rows)
                if (row.at("member").is_array() && row.at("member").back() == p.file &&
                    !row.at("module").is_null())
                    found = &row;
            ASSERT_NE(found, nullptr) << r.out;
            const nlohmann::json& row = *found;
            EXPECT_EQ(row.at("file"), (disksDir / image).string());
            EXPECT_EQ(row.at("deleted"), p.deleted);
            EXPECT_TRUE(row.at("container")
                            .get<std::string>()
                            .find(image.ends_with(".xfd") ? "xfd-" : "atr-") == 0)
                << row.at("container");
            EXPECT_EQ(row.at("module").at("address"), p.address);
            EXPECT_EQ(row.at("module").at("length"), p.length);
            ASSERT_TRUE(row.at("extracted").is_string()) << row.dump();
            const fs::path extracted = row.at("extracted").get<std::string>();
            EXPECT_EQ(readFile(extracted), readFile(tunesDir / p.tune)) << extracted;
            // "<image stem>-<file stem>-<ADDR>.cmc"
            const std::string stem = fs::path(image).stem().string() + "-" +
                                     fs::path(p.file).filename().stem().string() + "-" +
                                     hex4(p.address);
            EXPECT_TRUE(extracted.filename().string().starts_with(stem)) << extracted;
        }
        // A module is only ever what a file of the disk holds: no row beyond the manifest's
        // tunes has one.
        std::size_t modules = 0;
        for (const nlohmann::json& row : rows)
            modules += row.at("module").is_null() ? 0 : 1;
        EXPECT_EQ(modules, onIt.size()) << r.out;
    }
}

// --members lists the files of a disk as the rows name them, the deleted one marked.
TEST_F(ScanDisks, MembersListsTheFilesOfADisk) {
    const fs::path disk = disksDir / "dos20d.atr";
    const Outcome r = run({"--members", disk.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Placement& p : placements) {
        if (p.image != "dos20d.atr")
            continue;
        const std::string name = disk.string() + "/" + p.file;
        bool listed = false;
        for (const auto& cells : rowsOf(r.out))
            if (cells.size() == 4 && cells[3] == name) {
                listed = true;
                EXPECT_EQ(cells[1], "atr-dos2");
                EXPECT_EQ(cells[2], p.deleted ? "deleted" : "-");
            }
        EXPECT_TRUE(listed) << name << "\n" << r.out;
    }
}

// A zip of a disk image: the tunes of the disk's files, named through both, and extracted whole.
TEST_F(ScanDisks, AZipOfADiskGivesTheTunesOfItsFiles) {
    writeFile(dir / "games.zip",
              makeZip({{"disks/dos20s.atr", readFile(disksDir / "dos20s.atr")}}));
    const fs::path out = dir / "out";
    const Outcome r = run({"--json", "--extract", out.string(), (dir / "games.zip").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json rows = nlohmann::json::parse(r.out);
    std::size_t tunes = 0;
    for (const Placement& p : placements) {
        if (p.image != "dos20s.atr")
            continue;
        ++tunes;
        SCOPED_TRACE(p.file);
        const nlohmann::json* found = nullptr;
        for (const nlohmann::json& row : rows)
            if (row.at("member") == nlohmann::json::array({"disks/dos20s.atr", p.file}))
                found = &row;
        ASSERT_NE(found, nullptr) << r.out;
        EXPECT_EQ(found->at("container"), "atr-dos2");
        EXPECT_EQ(found->at("module").at("address"), p.address);
        ASSERT_TRUE(found->at("extracted").is_string());
        EXPECT_EQ(readFile(found->at("extracted").get<std::string>()), readFile(tunesDir / p.tune));
    }
    EXPECT_GT(tunes, 0u);
}

// The fixture disk with seven entries of no file added to its directory, more than its whole
// files: every tune still found whole is the intact disk's, in its own file, byte for byte; the
// disk's other sectors, read as a boot disk's, give none that is called whole.
TEST_F(ScanDisks, AnUncertainDirectoryGivesOnlyTheIntactDisksWholeTunes) {
    Bytes disk = readFile(disksDir / "dos20s.atr");
    const std::size_t directory = 16 + 360 * 128;
    std::size_t slot = 0;
    while (disk.at(directory + slot * 16) != 0)
        ++slot;
    for (std::size_t k = slot; k < slot + 7; ++k) {
        const Bytes bogus = {0x4A, 1, 0, 5, 0, 1, 2, 'G', 'A', 'R', 'B', 'A', 'G', 'E', '!', '!'};
        std::copy(bogus.begin(), bogus.end(),
                  disk.begin() + directory + (k / 8) * 128 + k % 8 * 16);
    }
    writeFile(dir / "spoiled.atr", disk);
    const auto wholeTunes = [&](const fs::path& file, const fs::path& out) {
        const Outcome r = run({"--json", "--extract", out.string(), file.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, Bytes> tunes; // by member and address
        for (const nlohmann::json& row : nlohmann::json::parse(r.out))
            if (!row.at("module").is_null() && row.at("module").at("complete") == true &&
                row.at("extracted").is_string())
                tunes[row.at("member").dump() + row.at("module").at("address").dump()] =
                    readFile(row.at("extracted").get<std::string>());
        return std::pair(tunes, r.err);
    };
    const auto [intact, quiet] = wholeTunes(disksDir / "dos20s.atr", dir / "intact");
    const auto [spoiled, said] = wholeTunes(dir / "spoiled.atr", dir / "spoiled");
    EXPECT_EQ(spoiled, intact);
    EXPECT_FALSE(intact.empty());
    EXPECT_NE(said.find("7 entries that do not: its whole files are read, and its other sectors"),
              std::string::npos)
        << said;
}

// --raw scans the disk as it lies: its raw sectors, no file named.
TEST_F(ScanDisks, RawScansTheDiskAsItLies) {
    const Outcome r = run({"--json", "--raw", (disksDir / "dos20s.atr").string()});
    ASSERT_LE(r.status, 1) << r.err;
    for (const nlohmann::json& row : nlohmann::json::parse(r.out)) {
        EXPECT_TRUE(row.at("member").is_null());
        EXPECT_EQ(row.at("kind"), "raw");
    }
}

} // namespace
} // namespace zebrin::test
