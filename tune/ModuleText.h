// The texts a module of the CMC family begins with, and so where a module starts for its "cmc "
// signature: " cmc data file " (and its kin, such as CM3's "0cmc data file ") put the signature
// one byte in, "cmc 2.1aTR file" at the module's first byte, " new cmc data  " five bytes in.
#pragma once

#include "common/Places.h"
#include "tune/CmcModule.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zebrin {

// A text's characters are plain or, as the editor writes the signature's 'm', in inverse video:
// bit 7 set.
inline constexpr std::uint8_t kInverseVideo = 0x80;

// Where a CMC 2.0 entry lists a signature: the byte before it, the first byte of a module whose
// text is the editor's.
[[nodiscard]] constexpr ImageOffset moduleFirstBefore(ImageOffset signature) {
    return signature - 1;
}

// The first byte of a module whose signature lies at `signature`, as its text tells: at the
// signature after "cmc 2.1aTR", five bytes before it after a word between spaces (" new cmc
// data  "), else one byte before it. Only that start is tried: a module recognised a byte or
// two off its first byte is a broken rip.
[[nodiscard]] ImageOffset moduleFirstFor(std::span<const std::uint8_t> image,
                                         ImageOffset signature);

// The signature of the module whose first byte is `first`, where its text puts it; none where it
// carries none of its own.
[[nodiscard]] std::optional<ImageOffset> ownSignature(std::span<const std::uint8_t> image,
                                                      ImageOffset first);
// Whether the module whose first byte is `first` carries its own signature where its text puts it.
[[nodiscard]] bool hasOwnSignature(std::span<const std::uint8_t> image, ImageOffset first);

// What a module's text reads (bit 7 dropped; CMS's in screen codes, as its editor writes them) up
// to its first character that is no letter, digit, space or punctuation, without the spaces
// around it; nothing where a program overwrote it: fewer than six characters, or letters no
// more than half of them.
[[nodiscard]] std::optional<std::string> moduleTextOf(std::span<const std::uint8_t> image,
                                                      const CmcModule& module);

} // namespace zebrin
