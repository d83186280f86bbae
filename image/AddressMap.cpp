#include "image/AddressMap.h"

#include "image/Atari800State.h"
#include "image/ImageLoader.h"
#include "image/SapTags.h"
#include "image/SegmentHeader.h"

#include <algorithm>
#include <array>

namespace zebrin {

namespace {

constexpr std::int64_t kBank = 0x10000;
// Files up to this size are read whole for their kind; larger ones can only be dumps or raw, as
// no program, SAP or state file is so large.
constexpr std::size_t kReadWhole = std::size_t{16} << 20;
constexpr std::array<std::pair<ImageKind, std::string_view>, 6> kNames = {{
    {ImageKind::Binary, "binary"},
    {ImageKind::Sap, "sap"},
    {ImageKind::A8s, "a8s"},
    {ImageKind::Ram, "ram"},
    {ImageKind::Dump, "dump"},
    {ImageKind::Raw, "raw"},
}};

// The segments of a binary load file that starts at `from`: FF FF, then start and end words and
// the bytes between, to the file's end; FF FF may stand again before any segment. Nothing when
// the bytes do not parse so, to the last byte.
std::optional<std::vector<MappedStretch>> binarySegments(std::span<const std::uint8_t> file,
                                                         std::int64_t from) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (!segmentMarkerAt(file, ImageOffset(from)))
        return std::nullopt;
    std::vector<MappedStretch> segments;
    ImageOffset at(from);
    while (at.value < size) {
        if (segmentMarkerAt(file, at))
            at = at + kSegmentMarkerSize;
        const std::optional<SegmentHeader> header = segmentWordsAt(file, at);
        if (!header)
            return std::nullopt;
        at = at + kSegmentWordsSize;
        const std::int64_t length = header->length();
        if (length <= 0 || length > size - at.value)
            return std::nullopt;
        segments.push_back({at, length, header->start});
        at = at + length;
    }
    if (segments.empty())
        return std::nullopt;
    return segments;
}

// A SAP file: "SAP" CR LF and text lines ending in CR LF, the binary load file after them.
std::optional<std::vector<MappedStretch>> sapSegments(std::span<const std::uint8_t> file) {
    const std::optional<SapHeader> header = sapHeader(file);
    if (!header)
        return std::nullopt;
    return binarySegments(file, header->binaryAt);
}

// The 64-byte header, then banks of 64 KiB: whole ones where the content is to show it, the
// last one as long as the file has it where the rule is asked for.
std::optional<std::vector<MappedStretch>> dumpBanks(std::int64_t size, bool whole) {
    const auto header = static_cast<std::int64_t>(kImageHeaderSize);
    if (size <= header || (whole && (size - header) % kBank != 0))
        return std::nullopt;
    std::vector<MappedStretch> banks;
    for (std::int64_t at = header; at < size; at += kBank)
        banks.push_back({ImageOffset(at), std::min(kBank, size - at), AtariAddress(0)});
    return banks;
}

std::optional<std::vector<MappedStretch>> stretchesOf(std::span<const std::uint8_t> file,
                                                      ImageKind kind, bool asked) {
    switch (kind) {
    case ImageKind::Binary:
        return binarySegments(file, 0);
    case ImageKind::Sap:
        return sapSegments(file);
    case ImageKind::A8s:
        if (const auto memory = atari800MemoryOffset(file))
            return std::vector<MappedStretch>{{ImageOffset(*memory), kBank, AtariAddress(0)}};
        return std::nullopt;
    case ImageKind::Ram:
        if (static_cast<std::int64_t>(file.size()) == kBank)
            return std::vector<MappedStretch>{{ImageOffset(0), kBank, AtariAddress(0)}};
        return std::nullopt;
    case ImageKind::Dump:
        return dumpBanks(static_cast<std::int64_t>(file.size()), !asked);
    case ImageKind::Raw:
        return std::vector<MappedStretch>{};
    }
    return std::nullopt;
}

// The rules in order from `kind` on; `asked` says the first was asked for, not guessed.
AddressMap mapFrom(std::span<const std::uint8_t> file, ImageKind kind, bool asked) {
    const auto from = std::find_if(kNames.begin(), kNames.end(),
                                   [&](const auto& entry) { return entry.first == kind; });
    for (auto it = from; it != kNames.end(); ++it)
        if (auto stretches = stretchesOf(file, it->first, asked && it == from)) {
            AddressMap map{it->first, std::move(*stretches)};
            if (map.kind == ImageKind::Sap)
                map.sapTags = sapTagsOf(sapHeader(file)->lines);
            return map;
        }
    return {ImageKind::Raw, {}};
}

} // namespace

std::string_view kindName(ImageKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind)
            return name;
    return "raw";
}

std::optional<ImageKind> kindNamed(std::string_view name) {
    for (const auto& [k, n] : kNames)
        if (n == name)
            return k;
    return std::nullopt;
}

const MappedStretch* AddressMap::stretchAt(ImageOffset offset) const {
    // Stretches are in file order and share no byte: the one that ends after the offset.
    const auto it =
        std::upper_bound(stretches.begin(), stretches.end(), offset,
                         [](ImageOffset o, const MappedStretch& s) { return o < s.end(); });
    return it != stretches.end() && it->offset <= offset ? &*it : nullptr;
}

std::optional<AtariAddress> AddressMap::addressOf(ImageOffset offset) const {
    const MappedStretch* s = stretchAt(offset);
    if (!s)
        return std::nullopt;
    return s->address.wrappedBy(offset - s->offset);
}

AddressMap memoryFromZero(std::int64_t imageSize) {
    if (imageSize <= 0)
        return {};
    return {ImageKind::Ram, {{ImageOffset(0), std::min(kBank, imageSize), AtariAddress(0)}}};
}

AddressMap mapAddresses(std::span<const std::uint8_t> file) {
    return mapFrom(file, ImageKind::Binary, false);
}

AddressMap mapAddresses(std::span<const std::uint8_t> file, ImageKind kind) {
    return mapFrom(file, kind, true);
}

std::optional<AddressMap> mapShownWhole(std::span<const std::uint8_t> skipped,
                                        std::span<const std::uint8_t> image) {
    if (skipped.size() + image.size() > kReadWhole)
        return std::nullopt;
    Bytes file(skipped.begin(), skipped.end());
    file.insert(file.end(), image.begin(), image.end());
    AddressMap map = mapAddresses(file);
    if (!shownWhole(map.kind))
        return std::nullopt;
    return map;
}

AddressMap mapLoadedImage(std::span<const std::uint8_t> skipped,
                          std::span<const std::uint8_t> image) {
    AddressMap map;
    const auto head = static_cast<std::int64_t>(skipped.size());
    if (skipped.size() + image.size() <= kReadWhole) {
        Bytes file(skipped.begin(), skipped.end());
        file.insert(file.end(), image.begin(), image.end());
        map = mapAddresses(file);
    }
    if (map.kind == ImageKind::Raw && head != 0)
        if (auto banks = dumpBanks(head + static_cast<std::int64_t>(image.size()), false))
            map = {ImageKind::Dump, std::move(*banks)};
    // In the image's offsets: what lies in the skipped bytes is no part of it.
    std::vector<MappedStretch> shifted;
    for (MappedStretch s : map.stretches) {
        const std::int64_t cut = std::max<std::int64_t>(0, head - s.offset.value);
        if (cut >= s.length)
            continue;
        shifted.push_back({s.offset + (cut - head), s.length - cut, s.address.wrappedBy(cut)});
    }
    map.stretches = std::move(shifted);
    return map;
}

} // namespace zebrin
