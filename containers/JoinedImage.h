// The members of a container one after another, as the window shows and searches them: their
// bytes joined, and where each lies, with its name and its map. zebrin-scan reports the window's
// positions from the same layout.
#pragma once

#include "containers/Container.h"
#include "image/ImagePart.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zebrin {

struct JoinedImage {
    std::vector<std::uint8_t> bytes;
    std::vector<ImagePart> parts; // one per member, in the members' order
};

// Where each member lies in the joined image, without joining the bytes.
[[nodiscard]] std::vector<ImagePart> memberParts(const Unpacked& unpacked);

// The members' bytes joined; `unpacked`'s members give up their bytes.
[[nodiscard]] JoinedImage joinMembers(Unpacked&& unpacked);

// A file loaded as `skipped` (the header the window's rule skips) and then `image`, taken apart
// where it is a container that holds anything: its members joined, and the faults met. Nothing
// for any other file. Throws Error as unpackContainer does.
struct LoadedContainer {
    JoinedImage joined;
    std::vector<std::string> notes;
};
[[nodiscard]] std::optional<LoadedContainer> unpackLoadedFile(std::span<const std::uint8_t> skipped,
                                                              std::span<const std::uint8_t> image);

} // namespace zebrin
