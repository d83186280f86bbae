#include "tune/ModuleText.h"

#include "search/SignatureSearch.h"

#include <cstddef>
#include <string_view>

namespace zebrin {

namespace {

constexpr std::int64_t kSignatureLength = 4;

// The bytes at `at` read as the view text shows them: bit 7 dropped.
bool readsAs(std::span<const std::uint8_t> image, std::int64_t at, std::string_view text) {
    if (at < 0 ||
        at + static_cast<std::int64_t>(text.size()) > static_cast<std::int64_t>(image.size()))
        return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if ((image[static_cast<std::size_t>(at) + k] & 0x7F) != static_cast<std::uint8_t>(text[k]))
            return false;
    return true;
}

// Letters between two spaces before the signature, all in the signature's video as the editor
// writes its text (inverse, or plain): " new cmc data  ", " gmg cmc file4 ". Other bytes that
// read so (" gxn" before a module's own text) are no part of it.
bool wordBefore(std::span<const std::uint8_t> image, std::int64_t signature) {
    if (!readsAs(image, signature - 5, " ") || !readsAs(image, signature - 1, " "))
        return false;
    const std::uint8_t video = image[static_cast<std::size_t>(signature)] & kInverseVideo;
    for (std::int64_t at = signature - 5; at < signature; ++at) {
        const std::uint8_t b = image[static_cast<std::size_t>(at)];
        const std::uint8_t c = b & 0x7F;
        if ((b & kInverseVideo) != video ||
            (at > signature - 5 && at < signature - 1 && (c < 'a' || c > 'z')))
            return false;
    }
    return true;
}

} // namespace

ImageOffset moduleFirstFor(std::span<const std::uint8_t> image, ImageOffset signature) {
    if (readsAs(image, signature.value + kSignatureLength, "2.1aTR"))
        return signature;
    if (wordBefore(image, signature.value))
        return signature - 5;
    return moduleFirstBefore(signature);
}

std::optional<std::string> moduleTextOf(std::span<const std::uint8_t> image,
                                        const CmcModule& module) {
    // The text's room: up to the tempo byte.
    constexpr std::int64_t kTextRoom = 0x13;
    constexpr int kShortest = 6;
    std::string text;
    for (std::int64_t at = module.first.value;
         at < module.first.value + kTextRoom && at < static_cast<std::int64_t>(image.size());
         ++at) {
        auto c = static_cast<std::uint8_t>(image[static_cast<std::size_t>(at)] & 0x7F);
        // Screen codes: $00-$3F show ATASCII $20-$5F, $40-$5F show $00-$1F, $60-$7F as they are.
        if (module.layout == CmcLayout::Stereo)
            c = static_cast<std::uint8_t>(c < 0x40 ? c + 0x20 : c < 0x60 ? c - 0x40 : c);
        if (c < 0x20 || c > 0x7E)
            break;
        text += static_cast<char>(c);
    }
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos)
        return std::nullopt;
    text = text.substr(from, text.find_last_not_of(' ') - from + 1);
    int letters = 0;
    for (const char c : text)
        letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 1 : 0;
    if (text.size() < kShortest || 2 * letters <= static_cast<int>(text.size()))
        return std::nullopt;
    return text;
}

std::optional<ImageOffset> ownSignature(std::span<const std::uint8_t> image, ImageOffset first) {
    for (const std::int64_t in : {1, 0, 5}) {
        const ImageOffset signature = first + in;
        if (signature.value >= 0 &&
            cmcSignatureAt(image, static_cast<std::size_t>(signature.value)) &&
            moduleFirstFor(image, signature) == first)
            return signature;
    }
    return std::nullopt;
}

bool hasOwnSignature(std::span<const std::uint8_t> image, ImageOffset first) {
    return ownSignature(image, first).has_value();
}

} // namespace zebrin
