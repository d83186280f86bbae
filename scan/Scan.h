// Finding the "cmc " signatures in an image and the CMC modules at them.
#pragma once

#include "image/AddressMap.h"
#include "image/ImageLoader.h"
#include "tune/CmcModule.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zebrin::scan {

// Offsets in an image are below 2^31: four bytes a signature, however many an image holds.
using Offset = std::uint32_t;

// Appends, in order, the offsets in [from, to) where a signature lies wholly below `to`. Every
// occurrence counts, also one right after "c" or "cm" (which the window's matcher passes over).
void findSignaturesIn(std::span<const std::uint8_t> image, std::size_t from, std::size_t to,
                      std::vector<Offset>& found);

// Called for a stretch [from, to) of the image before it is searched: reads it in.
using FillFn = std::function<void(std::size_t from, std::size_t to)>;

// Every signature of the image, in order, searched in stretches on up to `threads` threads, each
// stretch first filled by `fill` where one is given: a stretch is searched while it is still in
// the processor's cache. What `fill` throws ends the search and is thrown again.
[[nodiscard]] std::vector<Offset> findSignatures(std::span<const std::uint8_t> image,
                                                 unsigned threads = 1, const FillFn& fill = {});

// The entry the window lists for `offset` of a file (unpacked) of `size` bytes and of `kind`: the
// offset itself where the window shows the file whole, else the offset after the 64-byte header
// it skips in a file longer than that, none inside the header.
[[nodiscard]] constexpr std::optional<ListPosition>
windowPosition(ImageOffset offset, std::uint64_t size, ImageKind kind) {
    const auto header =
        shownWhole(kind) ? 0 : static_cast<std::int64_t>(headerBytes(size, HeaderRule::Skip));
    if (offset.value < header)
        return std::nullopt;
    return ListPosition(static_cast<std::int32_t>(offset.value - header));
}

// The map a scan takes a file by: the kind its content shows, or the kind asked for where the
// content is of it (else the rules after it, as mapAddresses falls back).
[[nodiscard]] AddressMap mapImage(std::span<const std::uint8_t> image,
                                  std::optional<ImageKind> asked);

struct FoundTune {
    std::size_t signature = 0; // its index in the image's signatures
    CmcModule module;
};

// The modules that lie at the signatures, in order, recognised on up to `threads` threads, each at
// the address `map` gives it where it gives one.
[[nodiscard]] std::vector<FoundTune> recogniseTunes(std::span<const std::uint8_t> image,
                                                    const std::vector<Offset>& signatures,
                                                    const AddressMap& map, unsigned threads = 1);

// The modules found by their structure where no signature of theirs lies (tune/StructureScan.h),
// in order, searched in stretches on up to `threads` threads with the result of one search.
[[nodiscard]] std::vector<CmcModule> findModulesByStructure(std::span<const std::uint8_t> image,
                                                            const AddressMap& map,
                                                            unsigned threads = 1);

} // namespace zebrin::scan
