// Containers inside containers: one budget for every level together, asked before the bytes are
// made; gzip members unpacked as gzip files are; a nesting too deep said; and what a deleted
// file holds still deleted.
#include "ArchiveMaker.h"
#include "DiskMaker.h"
#include "TestFiles.h"
#include "common/Error.h"
#include "containers/Container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::makeZip;
using test::patternBytes;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::vector<std::string> names(const Unpacked& u) {
    std::vector<std::string> all;
    for (const Member& m : u.members)
        all.push_back(memberName(m));
    return all;
}

// Three zips side by side, each within the limits alone: together they pass the one limit of
// all the members held, which every level shares.
TEST(ContainerNesting, OneBudgetCoversEveryLevel) {
    const Bytes inner = makeZip({{"ZEROS", Bytes(3 * kMiB / 2)}});
    const Bytes outer = makeZip({{"A.ZIP", inner}, {"B.ZIP", inner}, {"C.ZIP", inner}});
    const ContainerLimits limits{2 * kMiB, 4 * kMiB, 4};
    try {
        (void)unpackContainer(outer, limits);
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The archive unpacks to more than Zebrin can hold (4 MiB)");
    }
    // Two of them fit.
    const auto two = unpackContainer(makeZip({{"A.ZIP", inner}, {"B.ZIP", inner}}), limits);
    ASSERT_TRUE(two);
    EXPECT_EQ(names(*two), (std::vector<std::string>{"A.ZIP/ZEROS", "B.ZIP/ZEROS"}));
}

// The caller's hold is told the bytes all members hold before they are made, never after: one
// that refuses more ends the unpacking with its own error.
TEST(ContainerNesting, TheHoldIsAskedBeforeTheBytesAreMade) {
    const Bytes file =
        makeZip({{"A", patternBytes(300 * 1024, 1)}, {"B", patternBytes(300 * 1024, 2)}});
    std::vector<std::uint64_t> told;
    ContainerLimits limits;
    limits.hold = [&](std::uint64_t bytes) { told.push_back(bytes); };
    const auto unpacked = unpackContainer(file, limits);
    ASSERT_TRUE(unpacked);
    ASSERT_FALSE(told.empty());
    EXPECT_GE(*std::max_element(told.begin(), told.end()), std::uint64_t{600 * 1024});

    limits.hold = [](std::uint64_t bytes) {
        if (bytes > 400 * 1024)
            throw Error("no memory for it");
    };
    try {
        (void)unpackContainer(file, limits);
        ADD_FAILURE() << "not stopped";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no memory for it");
    }
}

// Four containers deep is read; a fifth is named and left as it is.
TEST(ContainerNesting, ANestingTooDeepIsSaid) {
    Bytes four = makeZip({{"TUNE.CMC", patternBytes(700, 9)}});
    for (const char* name : {"D.ZIP", "C.ZIP", "B.ZIP"})
        four = makeZip({{name, four}});
    const auto read = unpackContainer(four);
    ASSERT_TRUE(read);
    EXPECT_EQ(names(*read), std::vector<std::string>{"B.ZIP/C.ZIP/D.ZIP/TUNE.CMC"});
    EXPECT_TRUE(read->notes.empty());

    const auto deep = unpackContainer(makeZip({{"A.ZIP", four}}));
    ASSERT_TRUE(deep);
    EXPECT_EQ(names(*deep), std::vector<std::string>{"A.ZIP/B.ZIP/C.ZIP/D.ZIP"});
    EXPECT_EQ(deep->notes, std::vector<std::string>{"A.ZIP/B.ZIP/C.ZIP/D.ZIP: lies inside 4 "
                                                    "containers already; not taken apart"});
}

// A gzip member (an emulator's state file in a zip, say) gives what it unpacks to; one that does
// not unpack stays as it is, with a note.
TEST(ContainerNesting, GzipMembersAreUnpacked) {
    const Bytes state = patternBytes(70000, 3);
    Bytes broken = test::gzipped(state);
    broken.resize(broken.size() / 2);
    const auto unpacked =
        unpackContainer(makeZip({{"GAME.A8S", test::gzipped(state)}, {"CUT.A8S", broken}}));
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(unpacked->members.size(), 2u);
    EXPECT_EQ(unpacked->members[0].bytes, state);
    EXPECT_EQ(unpacked->members[1].bytes, broken);
    ASSERT_EQ(unpacked->notes.size(), 1u);
    EXPECT_EQ(unpacked->notes[0].rfind("CUT.A8S: looks gzip-compressed but does not unpack", 0), 0u)
        << unpacked->notes[0];

    // A disk inside the gzip is taken apart in turn.
    const Bytes disk = test::makeDos2Disk({{"TUNE.CMC", patternBytes(500, 4)}});
    const auto inDisk = unpackContainer(makeZip({{"DISK.ATR.GZ", test::gzipped(disk)}}));
    ASSERT_TRUE(inDisk);
    EXPECT_EQ(names(*inDisk), std::vector<std::string>{"DISK.ATR.GZ/TUNE.CMC"});
}

// The files a deleted file held (a zip, still whole in its sectors) are deleted files too.
TEST(ContainerNesting, WhatADeletedFileHoldsIsDeleted) {
    test::MadeDisk disk(720, 128);
    const Bytes zip = makeZip({{"TUNE.CMC", patternBytes(500, 5)}});
    const Bytes note = patternBytes(200, 6);
    const std::vector<int> zipSectors = disk.run(4, zip);
    disk.put(0, "MUSIC.ZIP", zip, zipSectors, 0x80);
    disk.put(1, "NOTE.TXT", note, disk.run(zipSectors.back() + 1, note));
    const auto unpacked = unpackContainer(disk.atr());
    ASSERT_TRUE(unpacked);
    ASSERT_EQ(names(*unpacked), (std::vector<std::string>{"MUSIC.ZIP/TUNE.CMC", "NOTE.TXT"}));
    EXPECT_TRUE(unpacked->members[0].deleted);
    EXPECT_FALSE(unpacked->members[1].deleted);
}

// A caller that has to stay responsive is offered a pause as the members come, and one that
// stops there (a window closed) stops the unpacking.
TEST(ContainerNesting, APauseIsOfferedAsTheMembersCome) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (int k = 0; k < 50; ++k)
        files.emplace_back(test::numbered("F", k),
                           patternBytes(1000, static_cast<std::uint32_t>(k)));
    const Bytes zip = makeZip(files);
    int pauses = 0;
    ContainerLimits limits;
    limits.pause = [&] { ++pauses; };
    ASSERT_TRUE(unpackContainer(zip, limits));
    EXPECT_GE(pauses, 50);

    struct Stopped {};
    limits.pause = [] { throw Stopped{}; };
    EXPECT_THROW((void)unpackContainer(zip, limits), Stopped);
}

} // namespace
} // namespace zebrin
