// The members of the CMC family: one module layout, played by replay routines that differ in a
// few bytes, or by how often they are called. What a tune is names its file's extension, and the
// rate and the stereo tag its SAP file states.
#pragma once

#include "image/AddressMap.h"
#include "image/SapTags.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zebrin {

enum class CmcVariant {
    Cmc, // Chaos Music Composer: 64 rows a pattern, one play call a frame
    Cm3, // CMC "3/4": 48 rows a pattern
    Cmr, // CMC "Rzog": a frequency table of its own for the instruments of type 3
    Dmc, // CMC DoublePlay: the CMC routine called twice a frame
    Cms, // Stereo Double CMC: six channels on two POKEYs
};

// DMC's play calls: two a frame.
inline constexpr int kDoublePlayScanlines = kScanlinesPerFrame / 2;

// "cmc", "cm3", "cmr", "dmc", "cms".
[[nodiscard]] std::string_view variantName(CmcVariant variant);
// The extension of a tune file the players take for it: ".cmc", ".cm3", ...
[[nodiscard]] std::string_view variantExtension(CmcVariant variant);
// "CMC", "CM3", "CMR", "DMC", "CMS".
[[nodiscard]] std::string_view variantTitle(CmcVariant variant);

// What the routine's own bytes tell: CMS by its layout, CM3 by its row wrap, CMR by its
// frequency table; CMC for any other (a routine never tells DMC: that is how often it is called).
[[nodiscard]] CmcVariant routineVariant(std::span<const std::uint8_t> image,
                                        const CmcReplayRoutine& routine);

// The same for the routine a file says lies at `player` (a SAP file's PLAYER), read from there to
// the end of the bytes that lay there with it in `map`: a routine the finder does not know as one
// still tells its variant so. CMC where the map does not place the address.
[[nodiscard]] CmcVariant variantAt(std::span<const std::uint8_t> image, const AddressMap& map,
                                   AtariAddress player);

// The rows of a pattern the variant's routine plays before it moves to the song's next row.
[[nodiscard]] int rowsPerPattern(CmcVariant variant);

// Whether every pattern of the module holds exactly 48 rows and then the end byte $FF, as the CM3
// editor writes them; a CMC routine would play 16 silent rows after each.
[[nodiscard]] bool holdsThreeQuarterPatterns(std::span<const std::uint8_t> image,
                                             const CmcModule& module);

// What a tune is, and the rate its SAP file states (none: once a frame).
struct TunePlay {
    CmcVariant variant = CmcVariant::Cmc;
    std::optional<int> fastplay;
};

// The tune played by a routine of the variant `routine`, its module holding 48-row patterns
// where `threeQuarter`, taken from a SAP file with `tags` (none for any other file). A SAP file's
// STEREO makes it CMS, and its FASTPLAY (or none) is its rate; elsewhere `fastplay`, the rate a
// user gives, is. CMC called every 156 scanlines is DMC.
[[nodiscard]] TunePlay tunePlay(CmcVariant routine, bool threeQuarter, const SapTags* tags,
                                std::optional<int> fastplay);

} // namespace zebrin
