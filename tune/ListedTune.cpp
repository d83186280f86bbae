#include "tune/ListedTune.h"

#include "search/SignatureSearch.h"

namespace zebrin {

namespace {

bool signatureAt(std::span<const std::uint8_t> image, ImageOffset at) {
    return at.value >= 0 && cmcSignatureAt(image, static_cast<std::size_t>(at.value));
}

} // namespace

std::optional<ImageOffset> moduleStartFor(std::span<const std::uint8_t> image, ImageOffset entry) {
    if (signatureAt(image, entry + 1))
        return moduleFirstBefore(entry + 1);
    if (signatureAt(image, entry))
        return moduleFirstBefore(entry);
    return std::nullopt;
}

ListedTune listedTune(const TuneImage& image, ImageOffset entry) {
    if (image.parts.empty()) {
        const std::optional<ImageOffset> first = moduleStartFor(image.bytes, entry);
        std::optional<CmcModule> module;
        if (first)
            module = recogniseCmcModule(image.bytes, *first, image.map);
        return listedTune(image, entry, module);
    }
    // Inside the part, as a file of its own, then in the image's offsets again.
    const ImagePart* part = partAt(image.parts, entry);
    ListedTune tune;
    if (part) {
        const auto bytes = image.bytes.subspan(static_cast<std::size_t>(part->offset.value),
                                               static_cast<std::size_t>(part->length));
        const TuneImage file{bytes, part->map, {}, std::nullopt};
        const ImageOffset inside(entry - part->offset);
        tune = listedTune(file, inside);
        if (tune.module)
            tune.module->first = tune.module->first + part->offset.value;
        const std::optional<ImageOffset> first = moduleStartFor(bytes, inside);
        if (!tune.module && first)
            tune.routineText = routineHolding(image.routines, *first + (part->offset.value + 1));
        tune.entryAddress = part->map.addressOf(inside).value_or(addressInBank(inside));
        tune.part = part;
    }
    tune.entry = entry;
    tune.player = image.player;
    tune.image = image.bytes;
    return tune;
}

ListedTune listedTune(const TuneImage& image, ImageOffset entry, std::optional<CmcModule> module) {
    ListedTune tune;
    tune.entry = entry;
    const std::optional<ImageOffset> first = moduleStartFor(image.bytes, entry);
    tune.signature = first.has_value();
    tune.module = module;
    if (!module && first)
        tune.routineText = routineHolding(image.routines, *first + 1);
    tune.entryAddress = addressInBank(entry);
    tune.player = image.player;
    tune.image = image.bytes;
    return tune;
}

} // namespace zebrin
