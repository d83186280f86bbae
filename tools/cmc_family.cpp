// Measures how the modules of SAP files are found: by signature or by structure, at the MUSIC
// address their header gives, and what else is found in them.
//
// Usage: cmc_family MANIFEST.tsv SAPDIR [--list]
//   MANIFEST.tsv  tab-separated: file, MUSIC (hex), PLAYER (hex), variant, text, ... (a heading
//                 line first)
#include "MeasureBytes.h"
#include "image/AddressMap.h"
#include "search/SignatureSearch.h"
#include "tune/CmcModule.h"
#include "tune/ModuleText.h"
#include "tune/StructureScan.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Sorts each file of the manifest into one of three groups: a module at its MUSIC address found by
// signature, found only by structure, or not found. The signature search goes first, and a hit
// ends the work on that file, so the structure scan sees just the files it failed on. Totals
// gather per pair of variant and text and are printed once the manifest is read.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MANIFEST.tsv SAPDIR [--list]\n", argv[0]);
        return 2;
    }
    const bool list = argc > 3 && std::string(argv[3]) == "--list";
    std::ifstream manifest(argv[1]);
    std::string line;
    std::getline(manifest, line);
    std::map<std::string, std::array<int, 4>> byText; // by signature, by structure, none, others
    while (std::getline(manifest, line)) {
        const std::vector<std::string> c = zebrin::tools::piecesOf(line, "\t");
        if (c.size() < 5)
            continue;
        const auto file = zebrin::tools::readFile(std::filesystem::path(argv[2]) / c[0]);
        const unsigned music = static_cast<unsigned>(std::stoul(c[1], nullptr, 16));
        const zebrin::AddressMap map = zebrin::mapAddresses(file);
        // The first use of a pair makes its four counts zero. Every file that gets here adds one
        // to exactly one of the first three, so those sum to the pair's files.
        auto& counts = byText[c[3] + " " + c[4]];
        bool found = false;
        // Adding 4 to the offset, not taking it from the size, keeps the unsigned bound right for
        // files under four bytes.
        for (std::size_t at = 0; at + 4 <= file.size(); ++at) {
            if (!zebrin::cmcSignatureAt(file, at))
                continue;
            const auto m = zebrin::moduleAtSignature(file, zebrin::ImageOffset(at), map);
            // A signature whose module belongs to another address does not count, and the file
            // still goes on to the structure scan.
            if (m && m->address.value == music)
                found = true;
        }
        if (found) {
            ++counts[0];
            continue;
        }
        const auto byStructure =
            zebrin::modulesByStructure(file, map, zebrin::ImageOffset(0),
                                       zebrin::ImageOffset(static_cast<std::int64_t>(file.size())));
        bool atMusic = false;
        for (const zebrin::CmcModule& m : byStructure) {
            if (m.address.value == music) {
                atMusic = true;
            } else {
                // This counts modules, not files: with MUSIC $4000, modules at $4000, $5000 and
                // $6000 add two here and one under structure.
                ++counts[3];
                if (list)
                    std::printf("other  %s at offset %lld, $%04X\n", c[0].c_str(),
                                static_cast<long long>(m.first.value), m.address.value);
            }
            if (list && m.address.value == music) {
                const auto text = zebrin::moduleTextOf(file, m);
                std::printf("found  %s  %s %lld bytes text %s\n", c[0].c_str(),
                            m.layout == zebrin::CmcLayout::Stereo ? "stereo" : "mono",
                            static_cast<long long>(m.length), text ? text->c_str() : "-");
            }
        }
        // A flag, not a tally, so several modules at the MUSIC address still count the file once.
        ++counts[atMusic ? 1 : 2];
        if (list && !atMusic)
            std::printf("none   %s (%s %s)\n", c[0].c_str(), c[3].c_str(), c[4].c_str());
    }
    std::printf("%-16s %9s %9s %5s %6s\n", "variant text", "signature", "structure", "none",
                "others");
    for (const auto& [text, n] : byText)
        std::printf("%-16s %9d %9d %5d %6d\n", text.c_str(), n[0], n[1], n[2], n[3]);
}
