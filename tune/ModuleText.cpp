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

// Letters between two spaces before the signature: " new cmc data  ", " gmg cmc file4 ".
bool wordBefore(std::span<const std::uint8_t> image, std::int64_t signature) {
    if (!readsAs(image, signature - 5, " ") || !readsAs(image, signature - 1, " "))
        return false;
    for (std::int64_t at = signature - 4; at < signature - 1; ++at) {
        const std::uint8_t c = image[static_cast<std::size_t>(at)] & 0x7F;
        if (c < 'a' || c > 'z')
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

bool hasOwnSignature(std::span<const std::uint8_t> image, ImageOffset first) {
    for (const std::int64_t in : {1, 0, 5}) {
        const ImageOffset signature = first + in;
        if (signature.value >= 0 &&
            cmcSignatureAt(image, static_cast<std::size_t>(signature.value)) &&
            moduleFirstFor(image, signature) == first)
            return true;
    }
    return false;
}

} // namespace zebrin
