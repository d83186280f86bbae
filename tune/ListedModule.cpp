/*
 * Turns a position in an image into the CMC module lying there and a sentence describing it. The
 * text view serves only to find the signature; the module itself is decoded from the image bytes.
 * A position may be the module's first byte or the signature one byte later, and both lead to the
 * same module. Nothing is kept between calls.
 */
#include "tune/ListedModule.h"

#include "selection/HexCaption.h"

namespace zebrin {

namespace {

constexpr std::string_view kSignature = "cmc ";

bool signatureAt(std::string_view viewText, std::int64_t at) {
    // The sign is tested first, as a negative offset would turn into a huge unsigned one.
    return at >= 0 && static_cast<std::uint64_t>(at) + kSignature.size() <= viewText.size() &&
           viewText.substr(static_cast<std::size_t>(at), kSignature.size()) == kSignature;
}

std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::optional<std::int64_t> moduleStartFor(std::string_view viewText, std::int64_t position) {
    if (signatureAt(viewText, position + 1))
        return position;
    // With the signature at 101, positions 100 and 101 both give 100.
    if (signatureAt(viewText, position))
        return position - 1;
    return std::nullopt;
}

std::optional<CmcModule> moduleAt(std::span<const std::uint8_t> image, std::string_view viewText,
                                  std::int64_t position, const AddressMap* map) {
    const std::optional<std::int64_t> first = moduleStartFor(viewText, position);
    // One offset indexes both text and bytes, so their sizes must agree.
    if (!first || viewText.size() != image.size())
        return std::nullopt;
    return map ? recogniseCmcModule(image, *first, *map) : recogniseCmcModule(image, *first);
}

std::int64_t lengthToModuleEnd(const CmcModule& module, std::int64_t position) {
    // From the signature of a 50-byte module this gives 49; past the end it is negative.
    return module.first + module.length - position;
}

EntryNote entryNote(std::span<const std::uint8_t> image, std::string_view viewText,
                    std::int64_t position, std::span<const CmcReplayRoutine> routines,
                    const AddressMap* map) {
    if (!moduleStartFor(viewText, position))
        return {false, "No \"cmc \" signature lies here"};
    const std::optional<CmcModule> m = moduleAt(image, viewText, position, map);
    if (!m) {
        // Routines are consulted only after module recognition fails, so a module takes
        // precedence.
        if (const auto routine = routineHolding(routines, position))
            return {false, "CMC replay routine at " + hexCaption(routine->address)};
        return {false, "The \"cmc \" signature lies here, but no CMC module does"};
    }
    std::string text = "CMC module made for ";
    text += hexCaption(m->address) + ", " + std::to_string(m->length) + " bytes, tempo " +
            std::to_string(m->tempo) + ", " + plural(m->patterns, "pattern", "patterns") + ", " +
            plural(m->songs, "song", "songs");
    // SAVE loads the stretch at the low 16 bits of the position: the module's first byte would
    // then lie that far before it.
    const auto savedAt = static_cast<std::uint16_t>((position & 0xFFFF) - (position - m->first));
    // Position $12001 with the module at $12000 gives $2001 - 1 = $2000; the cast wraps a result
    // below zero to $FFFF.
    if (savedAt != m->address) {
        text += "; saved here as ";
        text += hexCaption(savedAt);
    }
    if (position == m->first + 1)
        text += "; the CMC 2.0 entry saves it whole";
    return {true, text};
}

} // namespace zebrin
