/*
 * Lays a container's members end to end in one buffer and records where each one starts.
 * unpackLoadedFile puts the file back together from its two pieces, has it unpacked and hands the
 * result to joinMembers, which takes its layout from memberParts, so offsets and bytes follow the
 * same member order.
 */
#include "containers/JoinedImage.h"

#include <algorithm>

namespace zebrin {

std::vector<ImagePart> memberParts(const Unpacked& unpacked) {
    std::vector<ImagePart> parts;
    std::int64_t at = 0;
    for (const Member& m : unpacked.members) {
        const auto length = static_cast<std::int64_t>(m.bytes.size());
        // Members of 10, 0 and 5 bytes start at 0, 10 and 10: an empty one still gets its part.
        parts.push_back({ImageOffset(at), length, memberMap(m), memberName(m), m.deleted});
        at += length;
    }
    return parts;
}

JoinedImage joinMembers(Unpacked&& unpacked) {
    JoinedImage joined;
    // Must come before the loop below empties the members, since the lengths are taken from their
    // bytes.
    joined.parts = memberParts(unpacked);
    std::size_t total = 0;
    for (const Member& m : unpacked.members)
        total += m.bytes.size();
    joined.bytes.reserve(total);
    for (Member& m : unpacked.members) {
        joined.bytes.insert(joined.bytes.end(), m.bytes.begin(), m.bytes.end());
        // The swap frees the member's memory at once, where clear() would keep its capacity.
        std::vector<std::uint8_t>().swap(m.bytes);
    }
    return joined;
}

std::optional<LoadedContainer> unpackLoadedFile(std::span<const std::uint8_t> skipped,
                                                std::span<const std::uint8_t> image,
                                                const std::function<void()>& pause) {
    constexpr std::size_t kHead = 512;
    std::vector<std::uint8_t> head(skipped.begin(), skipped.end());
    // At most 512 bytes of the image are copied for this first test, so a file that is no
    // container is turned away before the full copy.
    head.insert(head.end(), image.begin(),
                image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), kHead)));
    const std::uint64_t size = skipped.size() + image.size();
    if (!mayBeContainer(head, size))
        return std::nullopt;
    std::vector<std::uint8_t> file(skipped.begin(), skipped.end());
    file.insert(file.end(), image.begin(), image.end());
    ContainerLimits limits;
    limits.pause = pause;
    std::optional<Unpacked> unpacked = unpackContainer(file, limits);
    if (!unpacked)
        return std::nullopt;
    std::vector<std::string> notes = std::move(unpacked->notes);
    return LoadedContainer{joinMembers(std::move(*unpacked)), std::move(notes)};
}

} // namespace zebrin
