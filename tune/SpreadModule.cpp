#include "tune/SpreadModule.h"

#include "tune/CmcPatterns.h"

#include <algorithm>
#include <vector>

namespace zebrin {

namespace {

// The stretches of a file that lay one after another in memory from `from` on: each after the one
// before it in the file, at a higher address.
std::vector<const MappedStretch*> followingStretches(const AddressMap& map,
                                                     const MappedStretch& from) {
    std::vector<const MappedStretch*> run{&from};
    for (const MappedStretch& s : map.stretches) {
        const MappedStretch& last = *run.back();
        if (s.offset.value < last.end().value)
            continue;
        if (s.address.value < last.address.value + last.length)
            break;
        run.push_back(&s);
    }
    return run;
}

} // namespace

std::optional<CmcModule> spreadModuleAt(std::span<const std::uint8_t> image, ImageOffset first,
                                        const AddressMap& map, CmcLayout layout) {
    if (map.kind != ImageKind::Binary && map.kind != ImageKind::Sap)
        return std::nullopt;
    const MappedStretch* start = map.stretchAt(first);
    if (!start)
        return std::nullopt;
    const std::vector<const MappedStretch*> run = followingStretches(map, *start);
    if (run.size() < 2)
        return std::nullopt;

    // The memory those stretches fill, from the module's address on.
    const std::int64_t address = start->address.value + (first - start->offset);
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(cmc::kAddressSpace), 0);
    for (const MappedStretch* s : run) {
        const std::int64_t length = std::min(s->length, cmc::kAddressSpace - s->address.value);
        std::copy_n(image.begin() + s->offset.value, length, memory.begin() + s->address.value);
    }
    const std::int64_t filled = run.back()->address.value + run.back()->length;
    const std::span<const std::uint8_t> held(
        memory.data(), static_cast<std::size_t>(std::min(filled, cmc::kAddressSpace)));
    const AddressMap inMemory = memoryFromZero(static_cast<std::int64_t>(held.size()));
    std::optional<CmcModule> m = recogniseCmcModule(held, ImageOffset(address), inMemory, layout);
    const std::int64_t startEnd = start->address.value + start->length;
    if (!m || m->address.value != address || address + m->length <= startEnd)
        return std::nullopt;

    // Its last byte lies in one of the stretches: there it ends in the image.
    const std::int64_t last = address + m->length - 1;
    const auto holder = std::find_if(run.begin(), run.end(), [last](const MappedStretch* s) {
        return last >= s->address.value && last < s->address.value + s->length;
    });
    if (holder == run.end())
        return std::nullopt;
    const std::int64_t lastInImage = (*holder)->offset.value + (last - (*holder)->address.value);
    m->spread = std::make_shared<const std::vector<std::uint8_t>>(
        memory.begin() + address, memory.begin() + address + m->length);
    m->first = first;
    m->spanInImage = lastInImage - first.value + 1;
    m->addressFrom = CmcModule::AddressFrom::Offset;
    return m;
}

} // namespace zebrin
