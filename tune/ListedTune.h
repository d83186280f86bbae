// The one answer to "what does this entry stand for": the module at an entry of the position list
// (or at a signature the scanner reports), its address and length, where SAVE puts it, and the
// replay routine that plays it. Made once where an entry is picked or described; the tooltip,
// the pick, SAVE and its question, PLAY and every part of zebrin-scan read it and recompute
// nothing.
#pragma once

#include "common/Places.h"
#include "image/AddressMap.h"
#include "image/ImagePart.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zebrin {

// What entries are read from: the image's bytes, where they lay in memory (in the image's
// offsets), the replay routines found in it, and the routine that plays its tunes. An image of
// the files a container holds has `parts`: each module is recognised inside its file, with that
// file's map (then `map` is not read).
struct TuneImage {
    std::span<const std::uint8_t> bytes;
    const AddressMap& map;
    std::span<const CmcReplayRoutine> routines;
    std::optional<RoutineIn> player;
    std::span<const ImagePart> parts = {};
};

// Where the module of an entry starts: the entry itself when "cmc " follows it (CMC 2.0 lists the
// byte before the signature), one byte before it when the signature starts there (CMC 2.1aTR
// lists the signature); nothing when no signature lies at either place.
[[nodiscard]] std::optional<ImageOffset> moduleStartFor(std::span<const std::uint8_t> image,
                                                        ImageOffset entry);

struct ListedTune {
    ImageOffset entry;
    bool signature = false;          // "cmc " lies at the entry or right after it
    std::optional<CmcModule> module; // the module there, as the map places it
    // Where no module lies: the replay routine whose own text the signature is.
    std::optional<CmcReplayRoutine> routineText;
    // The address SAVE writes a stretch from the entry for unless told otherwise.
    AtariAddress entryAddress;
    std::optional<RoutineIn> player; // what plays the module
    std::span<const std::uint8_t> image;
    const ImagePart* part = nullptr; // the file of a container the entry lies in

    // A stretch from the entry is the module whole.
    [[nodiscard]] bool startsModule() const { return module && module->first == entry; }
    // The song length that ends a selection from the entry at the module's last byte.
    [[nodiscard]] std::int64_t lengthToModuleEnd() const { return module->end() - entry; }
    // Where the module's first byte lands when the stretch from the entry is saved for
    // `entryAddress`.
    [[nodiscard]] AtariAddress moduleSavedAt() const {
        return entryAddress.wrappedBy(module->first - entry);
    }
    // SAVE asks whether to save for the module's own address: the stretch is the module whole,
    // and by the entry's address it would not play.
    [[nodiscard]] bool asksBeforeSave() const {
        return startsModule() && module->address != entryAddress;
    }
};

// The entry at `entry` of `image`, its module recognised at the address the map gives (inside
// the part that holds the entry, where the image has parts).
[[nodiscard]] ListedTune listedTune(const TuneImage& image, ImageOffset entry);

// The same for an entry whose module was recognised already (`module`, or none): for a caller
// that recognises many at once.
[[nodiscard]] ListedTune listedTune(const TuneImage& image, ImageOffset entry,
                                    std::optional<CmcModule> module);

} // namespace zebrin
