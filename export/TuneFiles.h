// The files a listed tune is saved as, and their names: both front ends write them through here.
#pragma once

#include "tune/ListedTune.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zebrin {

// The module whole as a tune file: one binary load segment at its own address. Throws Error when
// the entry holds no module.
[[nodiscard]] std::vector<std::uint8_t> tuneFile(const ListedTune& tune);

// The module as a SAP file played by `tune.player`, keeping the tags of the SAP file it came
// from and stating the tune's rate, and STEREO for CMS. Throws Error when the entry holds no
// module, nothing plays it, or the routine and the module overlap in memory.
[[nodiscard]] std::vector<std::uint8_t> tuneSapFile(const ListedTune& tune);

// The most bytes a file name may have on the file systems in use.
inline constexpr std::size_t kMaxNameBytes = 255;

// What an image's name gives its tunes' names: the name without its folder, without ".gz" (in
// any case) and the extension inside it alike ("game.sav.gz" -> "game"); "image" when nothing is
// left.
[[nodiscard]] std::string tuneStem(const std::filesystem::path& image);

// "<stem>-<address in four hexadecimal digits><tail><extension>", such as "game-5000.cmc" (a
// tune file's extension is its variant's, variantExtension(tune.variant)): a name no shell needs
// quoted for a "$". A stem that ends in "-<address>" already is not given it again. The stem is
// shortened, never inside a UTF-8 sequence, so that the name has at most kMaxNameBytes bytes.
[[nodiscard]] std::string tuneFileName(std::string_view stem, AtariAddress address,
                                       std::string_view tail = {},
                                       std::string_view extension = ".cmc");

// "<stem><extension>", the stem cut the same way: for a stretch with no module and so no address
// (and the end of any tune file's name, which `extension` then holds from the address on).
[[nodiscard]] std::string fileNameWithoutAddress(std::string_view stem, std::string_view extension);

} // namespace zebrin
