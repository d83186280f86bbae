#include "tune/ListedTune.h"

#include "search/SignatureSearch.h"
#include "tune/StructureScan.h"

namespace zebrin {

namespace {

bool signatureAt(std::span<const std::uint8_t> image, ImageOffset at) {
    return at.value >= 0 && cmcSignatureAt(image, static_cast<std::size_t>(at.value));
}

} // namespace

std::optional<ImageOffset> signatureFor(std::span<const std::uint8_t> image, ImageOffset entry) {
    if (signatureAt(image, entry + 1))
        return entry + 1;
    if (signatureAt(image, entry))
        return entry;
    return std::nullopt;
}

namespace {

// What the tune is and how often it is played, as the file it lies in (the part, where the image
// has parts) and the routine that plays it tell.
void settlePlay(ListedTune& tune, const TuneImage& image, const ImagePart* part = nullptr) {
    const AddressMap& map = part ? part->map : image.map;
    tune.sapTags = map.sapTags;
    if (!tune.module)
        return;
    CmcVariant routine = CmcVariant::Cmc;
    // Six song columns are CMS's, whatever routine the image holds.
    if (tune.module->layout == CmcLayout::Stereo)
        routine = CmcVariant::Cms;
    else if (tune.player)
        routine = routineVariant(tune.player->image, tune.player->routine);
    else if (map.sapTags && map.sapTags->player)
        routine = variantAt(part ? image.bytes.subspan(static_cast<std::size_t>(part->offset.value),
                                                       static_cast<std::size_t>(part->length))
                                 : image.bytes,
                            map, *map.sapTags->player);
    const TunePlay play = tunePlay(routine, holdsThreeQuarterPatterns(tune.image, *tune.module),
                                   map.sapTags ? &*map.sapTags : nullptr, image.fastplay);
    tune.variant = play.variant;
    tune.fastplay = play.fastplay;
}

// A replay routine that the module's segment holds after its patterns is no part of the module:
// it ends where the routine starts, one the image holds or the one a SAP file's PLAYER names.
void endBeforeRoutine(CmcModule& m, const TuneImage& image) {
    if (m.spread)
        return;
    auto endBefore = [&m](ImageOffset routine) {
        if (routine.value >= m.first.value + m.patternsLength && routine < m.end())
            m.length = routine.value - m.first.value;
    };
    for (const CmcReplayRoutine& r : image.routines)
        endBefore(r.first);
    if (const auto& tags = image.map.sapTags; tags && tags->player)
        for (const MappedStretch& s : image.map.stretches)
            if (const std::int64_t in = std::int64_t{tags->player->value} - s.address.value;
                in >= 0 && in < s.length)
                endBefore(s.offset + in);
}

// The tune of the entry `entry` of a file read whole, its signature and module found already.
ListedTune tuneOf(const TuneImage& image, ImageOffset entry, std::optional<ImageOffset> signature,
                  std::optional<CmcModule> module) {
    ListedTune tune;
    tune.entry = entry;
    tune.signature = signature;
    tune.module = module;
    if (tune.module)
        endBeforeRoutine(*tune.module, image);
    if (!module && signature)
        tune.routineText = routineHolding(image.routines, *signature);
    tune.selectionAddress = addressInBank(tune.selectionStart());
    tune.player = image.player;
    tune.image = image.bytes;
    settlePlay(tune, image);
    return tune;
}

} // namespace

ListedTune listedTune(const TuneImage& image, ImageOffset entry) {
    if (image.parts.empty()) {
        // An entry at a module's first byte stands for it also where its text puts the signature
        // further in (" new cmc data  ").
        std::optional<ImageOffset> signature = signatureFor(image.bytes, entry);
        if (!signature)
            signature = ownSignature(image.bytes, entry);
        // An entry without a signature stands for the module its structure shows there, if any.
        const std::optional<CmcModule> module =
            signature ? moduleAtSignature(image.bytes, *signature, image.map)
                      : moduleByStructure(image.bytes, entry, image.map);
        return tuneOf(image, entry, signature, module);
    }
    // Inside the part, as a file of its own, then in the image's offsets again.
    const ImagePart* part = partAt(image.parts, entry);
    ListedTune tune;
    if (part) {
        const auto bytes = image.bytes.subspan(static_cast<std::size_t>(part->offset.value),
                                               static_cast<std::size_t>(part->length));
        // The routines the part holds, in its own offsets: one its module's segment holds after
        // the patterns ends the module there, as in the file alone.
        std::vector<CmcReplayRoutine> routines;
        for (const CmcReplayRoutine& r : image.routines)
            if (part->holds(r.first))
                routines.push_back({ImageOffset(r.first - part->offset), r.length, r.address});
        const TuneImage file{.bytes = bytes, .map = part->map, .routines = routines};
        tune = listedTune(file, ImageOffset(entry - part->offset));
        // The picked stretch's address is the file's own, as from the file alone.
        const ImageOffset start = tune.selectionStart();
        tune.selectionAddress = part->map.addressOf(start).value_or(addressInBank(start));
        const std::int64_t shift = part->offset.value;
        if (tune.module)
            tune.module->first = tune.module->first + shift;
        if (tune.signature) {
            tune.signature = *tune.signature + shift;
            if (!tune.module)
                tune.routineText = routineHolding(image.routines, *tune.signature);
        }
        tune.part = part;
    }
    tune.entry = entry;
    tune.player = image.player;
    tune.image = image.bytes;
    settlePlay(tune, image, part);
    return tune;
}

ListedTune tuneAtSignature(const TuneImage& image, ImageOffset signature,
                           std::optional<CmcModule> module) {
    // Where no module lies, where a CMC 2.0 entry lists it, but never before the image.
    const ImageOffset entry = module                 ? module->first
                              : signature.value == 0 ? signature
                                                     : moduleFirstBefore(signature);
    return tuneOf(image, entry, signature, module);
}

ListedTune tuneByStructure(const TuneImage& image, const CmcModule& module) {
    return tuneOf(image, module.first, std::nullopt, module);
}

Error noModuleAtEntry() {
    return Error("No CMC module lies at the selected entry");
}

} // namespace zebrin
