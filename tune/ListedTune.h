// The one answer to "what does this entry stand for": the module at an entry of the position list
// (or at a signature the scanner reports), its address and length, where SAVE puts it, and the
// replay routine that plays it. Made once where an entry is picked or described; the tooltip,
// the pick, SAVE and its question, PLAY and every part of zebrin-scan read it and recompute
// nothing.
#pragma once

#include "common/Error.h"
#include "common/Places.h"
#include "image/AddressMap.h"
#include "image/ImagePart.h"
#include "tune/CmcModule.h"
#include "tune/CmcReplayRoutine.h"
#include "tune/CmcVariant.h"
#include "tune/ModuleText.h"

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
    std::span<const CmcReplayRoutine> routines = {};
    std::optional<RoutineIn> player = std::nullopt;
    std::span<const ImagePart> parts = {};
    // The rate the tunes are played at where the file tells none (it is no SAP file): the user's
    // choice.
    std::optional<int> fastplay = std::nullopt;
};

// The signature an entry stands for: right after it (CMC 2.0 lists the byte before the
// signature) or at it (CMC 2.1aTR lists the signature); nothing when none lies at either place.
[[nodiscard]] std::optional<ImageOffset> signatureFor(std::span<const std::uint8_t> image,
                                                      ImageOffset entry);

struct ListedTune {
    ImageOffset entry;
    std::optional<ImageOffset> signature; // the "cmc " the entry stands for
    std::optional<CmcModule> module;      // the module there, as the map places it
    // Where no module lies: the replay routine whose own text the signature is.
    std::optional<CmcReplayRoutine> routineText;
    // The address SAVE writes the picked stretch for unless told otherwise.
    AtariAddress selectionAddress;
    std::optional<RoutineIn> player; // what plays the module
    std::span<const std::uint8_t> image;
    const ImagePart* part = nullptr; // the file of a container the entry lies in
    // Where a module lies: what it is and the rate its SAP file states (none: once a frame), as
    // the SAP file it came from, the routine that plays it and its patterns tell.
    CmcVariant variant = CmcVariant::Cmc;
    std::optional<int> fastplay;
    std::optional<SapTags> sapTags; // the header of the SAP file the entry lies in

    // A pick selects the module whole from any entry of it (the text may put the signature 0, 1
    // or 5 bytes in), and from the entry itself where no module lies.
    [[nodiscard]] ImageOffset selectionStart() const { return module ? module->first : entry; }
    // The song length a pick proposes where a module lies: the module's bytes in the image (with
    // the headers between them where the file holds it in several segments).
    [[nodiscard]] std::int64_t moduleLength() const {
        return module->end().value - module->first.value;
    }
    // SAVE asks whether to save for the module's own address: by the address the picked stretch
    // is written for it would not play.
    [[nodiscard]] bool asksBeforeSave() const {
        return module && module->address != selectionAddress;
    }
};

// What SAVE as a tune file, a SAP file, and PLAY say of an entry where no module lies.
[[nodiscard]] Error noModuleAtEntry();

// The entry at `entry` of `image`, its module recognised at the address the map gives (inside
// the part that holds the entry, where the image has parts).
[[nodiscard]] ListedTune listedTune(const TuneImage& image, ImageOffset entry);

// The tune of the signature at `signature`, whose module was recognised already (`module`, or
// none): for a caller that recognises many at once. Its entry is the module's first byte, or the
// byte before the signature where no module lies.
[[nodiscard]] ListedTune tuneAtSignature(const TuneImage& image, ImageOffset signature,
                                         std::optional<CmcModule> module);

// The tune of a module found by its structure (tune/StructureScan.h), its entry its first byte.
[[nodiscard]] ListedTune tuneByStructure(const TuneImage& image, const CmcModule& module);

} // namespace zebrin
