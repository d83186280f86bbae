#include "image/ViewText.h"

#include <cassert>

namespace zebrin {

namespace {
constexpr std::array<char, 256> kViewChars = [] {
    std::array<char, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = viewChar(static_cast<std::uint8_t>(b));
    return t;
}();
} // namespace

void buildViewText(std::span<const std::uint8_t> image, std::span<char> out) {
    assert(out.size() == image.size());
    const std::size_t n = image.size() < out.size() ? image.size() : out.size();
    for (std::size_t i = 0; i < n; ++i)
        out[i] = kViewChars[image[i]];
}

std::string buildViewText(std::span<const std::uint8_t> image) {
    std::string text(image.size(), '\0');
    buildViewText(image, std::span<char>(text.data(), text.size()));
    return text;
}

} // namespace zebrin
