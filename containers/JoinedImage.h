// The members of a container one after another, as the window shows and searches them: their
// bytes joined, and where each lies, with its name and its map. zebrin-scan reports the window's
// positions from the same layout.
#pragma once

#include "containers/Container.h"
#include "image/ImagePart.h"

#include <cstdint>
#include <functional>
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
// where it is a container: its members joined, and the faults met. Where it gives no member, it
// is to be shown as the file it is, with the notes. Nothing for any other file. `pause` is
// offered as the work goes on. Throws Error as unpackContainer does.
struct LoadedContainer {
    JoinedImage joined; // no parts: the container gave nothing
    std::vector<std::string> notes;
};
[[nodiscard]] std::optional<LoadedContainer>
unpackLoadedFile(std::span<const std::uint8_t> skipped, std::span<const std::uint8_t> image,
                 const std::function<void()>& pause = {});

} // namespace zebrin
