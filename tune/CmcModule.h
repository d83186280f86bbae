// Recognising a CMC music module at an offset of an image: its load address, its length and a
// little of what it holds. Pure arithmetic over the image's bytes.
#pragma once

#include "common/Places.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zebrin {

struct AddressMap;

// Where a module's fixed part puts its song: three columns for one POKEY (CMC and its kin), or
// six for two (CMS, whose columns 4-6 follow the others and push the patterns $100 on).
enum class CmcLayout { Mono, Stereo };

struct CmcModule {
    // Where the load address came from, tried in this order: the binary load header (FF FF,
    // start, end) just before it, where the image says the module lay (a memory dump's offset,
    // or the address its map gives), its lowest pattern address less $300.
    enum class AddressFrom { Offset, Header, Patterns };

    ImageOffset first;       // the module's first byte in the image
    std::int64_t length = 0; // its bytes: the fixed part and its patterns, $300 at least
    // Its length as its patterns tell it: less than `length` where the segment it lies in holds
    // more bytes after them, which are the file's module too.
    std::int64_t patternsLength = 0;
    AtariAddress address; // the load address A the module's pointers are made for
    AddressFrom addressFrom = AddressFrom::Offset;
    CmcLayout layout = CmcLayout::Mono;
    int tempo = 0;     // byte $13
    int patterns = 0;  // pattern entries that make up the module, 1..64
    int songs = 0;     // the songs its SAP file has: up to the last one that sounds
    int firstSong = 0; // the first of them that sounds, counted from 0
    // How well the song and the pattern entries agree: the entries the song plays that point to a
    // pattern, less those it plays that point to none. A module read a few bytes off its first
    // byte plays other entries than its patterns'.
    int agreement = 0;

    // The patterns its song plays whose bytes the image does not hold (all or part): a module
    // cut short, as some files are archived, whose rip plays otherwise than the tune.
    std::bitset<64> incomplete;
    // Its first pattern starts right after its fixed part (or at its last byte), or after room of
    // zeros, as editors save a module; `room` says how far after it (-1: at its last byte).
    bool packed = false;
    std::int64_t room = 0;

    // Where a file holds the module in several segments, one after another in memory (the
    // bytes of patterns its song does not play dropped between them): its bytes as they lay in
    // memory, the gaps zero, and how far from `first` the image holds them (headers between).
    std::shared_ptr<const std::vector<std::uint8_t>> spread;
    std::int64_t spanInImage = 0;

    // One past its last byte in the image.
    [[nodiscard]] ImageOffset end() const { return first + (spread ? spanInImage : length); }
    [[nodiscard]] bool complete() const { return incomplete.none(); }
    [[nodiscard]] bool holds(ImageOffset o) const { return first <= o && o < end(); }
};

// The module's `length` bytes: those of `image` from its first byte on, or where the file holds
// it in several segments, as they lay in memory.
[[nodiscard]] std::span<const std::uint8_t> bytesOf(std::span<const std::uint8_t> image,
                                                    const CmcModule& module);

// The plausibility checks a load address A must pass. Always required besides: the fixed part
// inside the image, songs as an editor writes them (tune/SongFlow.h: songsAsEditorsWrite), and
// a pattern of the module that the song plays, with notes, setting none but its 26 instruments.
enum CmcCheck : unsigned {
    kCmcSongCommands = 1u << 0, // no byte $40-$7F in the song table's first column
    kCmcSongNumbers = 1u << 1,  // columns 2 and 3 of the rows without a command: 0..63, $FE or
                                // $FF, but for a few
    kCmcPlayedPlace = 1u << 2,  // no pattern the song plays lies below A + $2FF
    kCmcLeadPatterns = 1u << 3, // patterns that start after room left after the fixed part are
                                // most of the module's entries
    kCmcOwnFixedPart = 1u << 4, // no other module starts within the fixed part, nor does the
                                // fixed part lie in another's
};
inline constexpr unsigned kCmcAllChecks = 0x1F;

// The module whose first byte is at `first`, or nothing when no load address passes the
// checks. Its length is where its last pattern ends (or the segment of a binary load header right
// before it that starts at its address, where that holds the patterns); the next module's
// first byte, the image's end and the address space's end are hard ends. Reads nothing outside
// `image`. `checks` is for measuring the checks one by one.
[[nodiscard]] std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image,
                                                          std::int64_t first,
                                                          unsigned checks = kCmcAllChecks);

// The same in an image whose map tells where its bytes lay (offsets of `map` are offsets of
// `image`): the address the map gives is tried in place of the offset, and the end of the
// stretch the module lies in is a hard end. Where the map tells nothing, the header and the
// patterns alone give the address.
[[nodiscard]] std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image,
                                                          ImageOffset first, const AddressMap& map,
                                                          unsigned checks = kCmcAllChecks);

// The same for a module of `layout`, with every check.
[[nodiscard]] std::optional<CmcModule> recogniseCmcModule(std::span<const std::uint8_t> image,
                                                          ImageOffset first, const AddressMap& map,
                                                          CmcLayout layout);

// The module whose "cmc " signature lies at `signature`, recognised where its text says it
// starts (tune/ModuleText.h), as `map` places it; nothing where none lies there.
[[nodiscard]] std::optional<CmcModule> moduleAtSignature(std::span<const std::uint8_t> image,
                                                         ImageOffset signature,
                                                         const AddressMap& map);

} // namespace zebrin
