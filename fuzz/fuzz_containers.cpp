// Arbitrary bytes as a container file, under small limits: it unpacks, is no container, or is
// refused with an Error the user can read; no member passes its limit, all of them together pass
// no budget, a disk's or a cartridge's no more than its fan-out times its bytes, every member is
// named
// (but the one of a lone compressed file, whose name is "" by choice), and the notes stay within
// what the file and its members can hold.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "containers/Container.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace {

constexpr std::uint64_t kMemberBytes = 256 * 1024; // a zipped disk image fits
constexpr std::uint64_t kTotalBytes = 1024 * 1024;
constexpr int kDepth = 3;

bool fromArchive(zebrin::ContainerKind kind) {
    using zebrin::ContainerKind;
    return kind == ContainerKind::Zip || kind == ContainerKind::SevenZip ||
           kind == ContainerKind::Tar || kind == ContainerKind::Compressed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zebrin::ContainerLimits limits{kMemberBytes, kTotalBytes, kDepth};
    std::optional<zebrin::Unpacked> unpacked;
    try {
        unpacked = zebrin::unpackContainer(std::span<const std::uint8_t>(data, size), limits);
    } catch (const zebrin::Error& e) {
        CHECK(e.what()[0] != '\0');
        return 0;
    }
    if (!unpacked)
        return 0;

    // One budget holds every level together; the members a disk or a cartridge holds come from
    // its own bytes, no more than its fan-out times them.
    std::uint64_t total = 0;
    std::uint64_t direct = 0;
    for (const zebrin::Member& m : unpacked->members) {
        total += m.bytes.size();
        if (m.path.size() == 1)
            direct += m.bytes.size();
    }
    CHECK(total <= kTotalBytes);
    if (const std::optional<std::uint64_t> fanOut = zebrin::fanOut(unpacked->kind))
        CHECK(direct <= size * *fanOut);

    for (const zebrin::Member& m : unpacked->members) {
        CHECK(!m.path.empty());
        CHECK(m.path.size() <= static_cast<std::size_t>(kDepth));
        CHECK(!m.path.back().empty() || m.container == zebrin::ContainerKind::Compressed);
        // An archive holds each member to its limit. A disk or a cartridge takes no limits: its
        // members come from its own bytes, the file's or those of a member within its limit.
        if (fromArchive(m.container))
            CHECK(m.bytes.size() <= kMemberBytes);
        else
            CHECK(m.bytes.size() <= std::max<std::uint64_t>(size, kMemberBytes));
    }
    // A note stands for a fault in a directory entry, a sector chain or an archive entry, each of
    // which takes some bytes of the file or of a member.
    CHECK(unpacked->notes.size() <= 64 + (size + kDepth * kTotalBytes) / 16);
    for (const std::string& note : unpacked->notes)
        CHECK(!note.empty());
    return 0;
}
