// The archive's SAP files of every member of the CMC family, each loaded as a SAP file: the tune
// recognised in it, by its signature or by its structure, is the module segment whole and the
// member, at the rate, that the archive's file makes it, and the SAP file written for it keeps the
// file's tags. Its replay routine tells its member by its bytes.
#include "SapReader.h"
#include "TestFiles.h"
#include "export/TuneFiles.h"
#include "search/SignatureSearch.h"
#include "tune/CmcVariant.h"
#include "tune/ListedTune.h"
#include "tune/ModuleText.h"
#include "tune/StructureScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zebrin {

void PrintTo(CmcVariant v, std::ostream* out) {
    *out << variantName(v);
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A row of the fixtures' MANIFEST.tsv.
struct Listed {
    std::string file;
    unsigned music = 0, player = 0;
    std::string variant; // CMC, CM3, CMR, DMC, CMS, or "CMC-x3" for CMC at a rate of its own
    std::string text;    // what the module's text is
    std::optional<int> fastplay;
    bool stereo = false;
};

std::vector<Listed> readManifest(const fs::path& tsv) {
    std::vector<Listed> rows;
    for (const std::vector<std::string>& cells : test::readTsvRows(tsv)) {
        if (cells.size() < 7)
            continue;
        Listed r;
        r.file = cells[0];
        r.music = static_cast<unsigned>(std::stoul(cells[1], nullptr, 16));
        r.player = static_cast<unsigned>(std::stoul(cells[2], nullptr, 16));
        r.variant = cells[3];
        r.text = cells[4];
        if (!cells[5].empty())
            r.fastplay = std::stoi(cells[5]);
        r.stereo = cells[6] == "yes";
        rows.push_back(r);
    }
    return rows;
}

// The member the manifest names; the rates of their own (x3, x4) are CMC's or CMR's.
CmcVariant memberOf(const std::string& variant) {
    const std::string name = variant.substr(0, variant.find('-'));
    const std::map<std::string, CmcVariant> members = {{"CMC", CmcVariant::Cmc},
                                                       {"CM3", CmcVariant::Cm3},
                                                       {"CMR", CmcVariant::Cmr},
                                                       {"DMC", CmcVariant::Dmc},
                                                       {"CMS", CmcVariant::Cms}};
    const auto it = members.find(name);
    EXPECT_NE(it, members.end()) << variant;
    return it == members.end() ? CmcVariant::Cmc : it->second;
}

// What the routine alone tells: DMC is CMC's routine called more often.
CmcVariant routineMemberOf(CmcVariant member) {
    return member == CmcVariant::Dmc ? CmcVariant::Cmc : member;
}

// The header lines of a SAP file as it lies, up to its binary part's FF FF.
std::vector<std::string> headerLines(const Bytes& file) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size() && file[at] != 0xFF) {
        std::size_t end = at;
        while (end < file.size() && file[end] != '\r')
            ++end;
        lines.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(end));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> tagged(const std::vector<std::string>& lines, const std::string& tag) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line == tag || line.starts_with(tag + ' '))
            found.push_back(line);
    return found;
}

// The tune zebrin-scan and the window recognise at the file's MUSIC, if any: by its signature, or
// else among the modules found by their structure.
std::optional<ListedTune> tuneAtMusic(const TuneImage& image, unsigned music,
                                      const std::vector<CmcModule>& byStructure) {
    for (std::size_t at = 0; at < image.bytes.size(); ++at) {
        if (!cmcSignatureAt(image.bytes, at))
            continue;
        const ImageOffset signature(static_cast<std::int64_t>(at));
        const std::optional<CmcModule> m = moduleAtSignature(image.bytes, signature, image.map);
        if (m && m->address.value == music)
            return tuneAtSignature(image, signature, m);
    }
    for (const CmcModule& m : byStructure)
        if (m.address.value == music)
            return tuneByStructure(image, m);
    return std::nullopt;
}

// The module segment: the bytes of the file's segment from MUSIC to its end (or to PLAYER, where
// the routine lies in it too).
struct Segment {
    std::int64_t first = 0; // MUSIC's offset in the file
    std::int64_t length = 0;
};

std::optional<Segment> segmentAt(const AddressMap& map, unsigned music) {
    for (const MappedStretch& s : map.stretches) {
        const std::int64_t in = static_cast<std::int64_t>(music) - s.address.value;
        if (in >= 0 && in < s.length)
            return Segment{s.offset.value + in, s.length - in};
    }
    return std::nullopt;
}

// Modules the archive split over several segments, the bytes of patterns it dropped between
// them: the module is the memory from MUSIC on that its segment and the ones after it (one after
// another in memory) fill, up to the replay routine's first byte or segment.
const std::set<std::string> kSplitModules = {
    "asma__Composers__Galinski_Adrian__Midnight.sap",
    "asma__Composers__Szymczuk_Daniel__Darkness_Hour_Ingame.sap",
};

Bytes splitModuleAt(const Bytes& file, const AddressMap& map, unsigned music, unsigned player) {
    Bytes memory(0x10000, 0);
    std::int64_t end = -1;
    for (const MappedStretch& s : map.stretches) {
        if (end < 0 && (music < s.address.value || music >= s.address.value + s.length))
            continue;
        if (end >= 0 && (s.address.value < end || (player > music && s.address.value >= player)))
            break;
        std::copy_n(file.begin() + s.offset.value, s.length, memory.begin() + s.address.value);
        end = s.address.value + s.length;
    }
    if (player > music && player < end)
        end = player;
    return Bytes(memory.begin() + music, memory.begin() + std::max<std::int64_t>(end, music));
}

TEST(CmcFamily, EachRecognisedTuneIsItsMemberAndItsSapFileKeepsTheTags) {
    const auto dir = test::fixturesDir("cmc-family");
    if (!dir)
        GTEST_SKIP() << "the archive's SAP files of the CMC family (cmc-family/) are not here";
    const std::vector<Listed> rows = readManifest(*dir / "MANIFEST.tsv");
    ASSERT_FALSE(rows.empty());
    std::map<std::string, int> notRecognised; // by member and text
    int recognised = 0, bySignature = 0, byStructure = 0, withoutRoutine = 0, overlapping = 0,
        routinesFound = 0;
    for (const Listed& r : rows) {
        SCOPED_TRACE(r.file);
        const Bytes file = test::readFile(*dir / "saps" / r.file);
        const AddressMap map = mapAddresses(file);
        ASSERT_EQ(map.kind, ImageKind::Sap);
        const std::vector<CmcReplayRoutine> routines = findCmcReplayRoutines(file);
        const TuneImage image{.bytes = file,
                              .map = map,
                              .routines = routines,
                              .player = playingRoutine(file, routines, nullptr)};
        const CmcVariant member = memberOf(r.variant);

        // Every routine tells its member, also where no module is recognised.
        EXPECT_EQ(variantAt(file, map, AtariAddress(static_cast<std::uint16_t>(r.player))),
                  routineMemberOf(member));
        for (const CmcReplayRoutine& routine : routines)
            if (routine.address.value == r.player) {
                ++routinesFound;
                EXPECT_EQ(routineVariant(file, routine), routineMemberOf(member));
            }

        const std::vector<CmcModule> byItsStructure = modulesByStructure(
            file, map, ImageOffset(0), ImageOffset(static_cast<std::int64_t>(file.size())));
        const std::optional<ListedTune> tune = tuneAtMusic(image, r.music, byItsStructure);
        const bool viaStructure = tune && !tune->signature;
        // Structure finds no module but the file's own, and that only where its signature does
        // not.
        for (const CmcModule& m : byItsStructure)
            EXPECT_TRUE(viaStructure && m.address.value == r.music)
                << "a module by structure at " << m.first << " for " << m.address;
        if (!tune) {
            ++notRecognised[r.variant + " " + r.text];
            ADD_FAILURE() << "no module found at MUSIC";
            continue;
        }
        ++recognised;
        ++(viaStructure ? byStructure : bySignature);
        // The module at MUSIC, whole: the module segment, or the memory a split one fills.
        const std::optional<Segment> segment = segmentAt(map, r.music);
        ASSERT_TRUE(segment) << "no segment holds MUSIC";
        ASSERT_TRUE(tune->module);
        EXPECT_EQ(tune->module->first.value, segment->first);
        EXPECT_EQ(tune->module->address.value, r.music);
        if (kSplitModules.contains(r.file)) {
            const std::span<const std::uint8_t> bytes = bytesOf(file, *tune->module);
            EXPECT_TRUE(std::ranges::equal(bytes, splitModuleAt(file, map, r.music, r.player)))
                << "a split module, " << bytes.size() << " bytes";
        } else {
            // Up to the replay routine where the module's segment holds it too.
            const std::int64_t untilRoutine = static_cast<std::int64_t>(r.player) - r.music;
            const std::int64_t whole =
                untilRoutine > 0 && untilRoutine < segment->length ? untilRoutine : segment->length;
            EXPECT_EQ(tune->module->length, whole)
                << (viaStructure ? "by structure" : "by signature");
        }
        EXPECT_EQ(tune->variant, member);
        EXPECT_EQ(tune->fastplay, r.fastplay);
        if (!tune->player) {
            ++withoutRoutine;
            std::cout << "no routine found: " << r.file << '\n';
            continue;
        }
        Bytes sap;
        const std::string refused = test::errorText([&] { sap = tuneSapFile(*tune); });
        if (sap.empty()) {
            // The module as recognised reaches over the routine: no SAP file can hold both.
            EXPECT_NE(refused.find("overlaps the module"), std::string::npos) << refused;
            ++overlapping;
            std::cout << "reaching over its routine: " << r.file << '\n';
            continue;
        }
        const std::vector<std::string> given = headerLines(file);
        const std::vector<std::string> written = test::parseSap(sap).lines;
        for (const char* tag :
             {"AUTHOR", "NAME", "DATE", "DEFSONG", "FASTPLAY", "STEREO", "TIME", "MUSIC"})
            EXPECT_EQ(tagged(written, tag), tagged(given, tag)) << tag;
        // A file that states no SONGS gets the module's count, as a tune from memory does.
        if (!tagged(given, "SONGS").empty()) {
            EXPECT_EQ(tagged(written, "SONGS"), tagged(given, "SONGS"));
        }
    }
    std::ostringstream counts;
    counts << rows.size() << " files: " << recognised << " tunes recognised (" << bySignature
           << " by signature, " << byStructure << " by structure; " << withoutRoutine
           << " of them with no routine found and " << overlapping
           << " reaching over their routine, so no SAP file), " << routinesFound
           << " routines found at PLAYER; not recognised yet:";
    for (const auto& [kind, n] : notRecognised)
        counts << ' ' << kind << ' ' << n << ',';
    std::cout << counts.str() << '\n';
    RecordProperty("counts", counts.str());
}

} // namespace
} // namespace zebrin
