// Arbitrary bytes as a file whose kind is told from its content, and with each kind asked for:
// the map's stretches lie inside the file in file order without sharing a byte, each within the
// address space, and stretchAt finds each stretch's first and last byte and nothing between
// them. Recognition through the map reads nothing outside the image.
#include "FuzzCheck.h"
#include "image/AddressMap.h"
#include "tune/CmcModule.h"

#include <cstdint>
#include <span>

namespace {

void checkMap(const zebrin::AddressMap& map, std::int64_t size) {
    zebrin::ImageOffset previousEnd(0);
    for (const zebrin::MappedStretch& s : map.stretches) {
        CHECK(s.length > 0 && s.offset >= previousEnd && s.end().value <= size);
        CHECK(s.address.value + s.length - 1 <= 0xFFFF);
        CHECK(map.stretchAt(s.offset) == &s);
        CHECK(map.stretchAt(s.end() - 1) == &s);
        CHECK(map.addressOf(s.end() - 1)->value == s.address.value + s.length - 1);
        if (s.offset > previousEnd)
            CHECK(map.stretchAt(s.offset - 1) == nullptr);
        previousEnd = s.end();
    }
    CHECK(map.stretchAt(zebrin::ImageOffset(size)) == nullptr);
    CHECK(map.kind != zebrin::ImageKind::Raw || map.stretches.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto n = static_cast<std::int64_t>(size);
    const zebrin::AddressMap found = zebrin::mapAddresses(file);
    checkMap(found, n);
    for (const auto kind :
         {zebrin::ImageKind::Binary, zebrin::ImageKind::Sap, zebrin::ImageKind::A8s,
          zebrin::ImageKind::Ram, zebrin::ImageKind::Dump, zebrin::ImageKind::Raw})
        checkMap(zebrin::mapAddresses(file, kind), n);

    // As the window loads it, without its first 64 bytes: the same map, in the image's offsets.
    if (size > 64) {
        const auto image = file.subspan(64);
        const zebrin::AddressMap loaded = zebrin::mapLoadedImage(file.first(64), image);
        checkMap(loaded, n - 64);
        // Where the content tells nothing, the window's rule: the image is memory from 0 on.
        if (found.kind == zebrin::ImageKind::Raw) {
            CHECK(loaded.kind == zebrin::ImageKind::Dump && !loaded.stretches.empty());
            CHECK(loaded.stretches.front().offset.value == 0 &&
                  loaded.stretches.front().address.value == 0);
            return 0;
        }
        CHECK(loaded.kind == found.kind);
        for (const zebrin::MappedStretch& s : loaded.stretches) {
            const zebrin::MappedStretch* whole = found.stretchAt(s.offset + 64);
            CHECK(whole && whole->end() == s.end() + 64);
            CHECK(found.addressOf(s.offset + 64) == s.address);
        }
    }

    // A module at the start of each stretch, as a tune in a program file lies.
    for (const zebrin::MappedStretch& s : found.stretches)
        if (const auto m = zebrin::recogniseCmcModule(file, s.offset, found)) {
            CHECK(m->first == s.offset && m->end().value <= n);
        }
    return 0;
}
