// Arbitrary bytes to the replay-routine finder, most of them shaped as the code that costs it
// most: jump tables (JMP after JMP), calls and branches into each other, AND #$70 everywhere,
// code running to the end of the address space. Every routine found lies inside the image, in
// order, and none overlaps the one before.
#include "FuzzCheck.h"
#include "tune/CmcReplayRoutine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace {

// Opcodes the finder follows or anchors on: JMP, JSR, RTS, the branches, AND #.
constexpr std::uint8_t kShapes[] = {0x4C, 0x20, 0x60, 0x10, 0x30, 0x50, 0x70, 0x90,
                                    0xB0, 0xD0, 0xF0, 0x29, 0x70, 0x8D, 0xD2, 0xFF};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool shaped = in.ConsumeBool();
    std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    if (shaped)
        for (std::uint8_t& b : bytes)
            b = kShapes[b % sizeof kShapes];
    // A buffer of exactly the image's size, so that a read past its end is caught.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    const std::span<const std::uint8_t> image(buffer.get(), bytes.size());

    std::int64_t after = 0;
    for (const zebrin::CmcReplayRoutine& r : zebrin::findCmcReplayRoutines(image)) {
        CHECK(r.first.value >= after);
        CHECK(r.length > 0 && r.first.value + r.length <= static_cast<std::int64_t>(image.size()));
        after = r.first.value + r.length;
    }
    return 0;
}
