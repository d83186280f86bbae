#include "export/TuneFiles.h"

#include "common/Error.h"
#include "export/BinaryLoad.h"
#include "export/SapFile.h"
#include "tune/SongFlow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zebrin {

namespace {

const CmcModule& moduleOf(const ListedTune& tune) {
    if (!tune.module)
        throw noModuleAtEntry();
    return *tune.module;
}

bool endsWithGz(std::string_view name) {
    constexpr std::string_view kGz = ".gz";
    if (name.size() < kGz.size())
        return false;
    return std::equal(kGz.begin(), kGz.end(), name.end() - kGz.size(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// `text` cut to at most `bytes` bytes, not inside a UTF-8 sequence.
std::string_view cutTo(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t at = bytes;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return text.substr(0, at);
}

} // namespace

std::vector<std::uint8_t> tuneFile(const ListedTune& tune) {
    const CmcModule& m = moduleOf(tune);
    return binaryLoadFile(bytesOf(tune.image, m), ImageOffset(0), m.length, m.address);
}

std::vector<std::uint8_t> tuneSapFile(const ListedTune& tune) {
    const CmcModule& m = moduleOf(tune);
    if (!tune.player)
        throw Error("No CMC replay routine plays this tune");
    // What the SAP file it came from told, and what the tune is: its rate, and the second POKEY
    // of the stereo member.
    SapTags tags = tune.sapTags.value_or(SapTags{});
    tags.fastplay = tune.fastplay;
    tags.stereo = tags.stereo || tune.variant == CmcVariant::Cms;
    // How long each song plays, so that a player knows when it ends; a SAP file's own lines
    // are kept as they are.
    if (tags.times.empty())
        for (const SongTime& t : songTimes(tune))
            tags.times.push_back(t.line());
    return sapFileOf(tune.image, m, tune.player->image, tune.player->routine, tags);
}

std::string tuneStem(const std::filesystem::path& image) {
    std::string name = image.filename().string();
    if (endsWithGz(name))
        name.resize(name.size() - 3);
    const std::string stem = std::filesystem::path(name).stem().string();
    return stem.empty() ? "image" : stem;
}

std::string fileNameWithoutAddress(std::string_view stem, std::string_view extension) {
    std::string name(cutTo(stem, kMaxNameBytes - std::min(kMaxNameBytes, extension.size())));
    return name + std::string(extension);
}

std::string tuneFileName(std::string_view stem, AtariAddress address, std::string_view tail,
                         std::string_view extension) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "-%04X", address.value);
    // A stem that ends in the address already ("music-5000") gets it once.
    const std::string_view suffix = hex;
    const bool named =
        stem.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), stem.end() - suffix.size(),
                   [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
    std::string ending = named ? "" : hex;
    ending += tail;
    ending += extension;
    return fileNameWithoutAddress(stem, ending);
}

} // namespace zebrin
