#include "ModuleMaker.h"

#include "RoutineMaker.h"
#include "TestFiles.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

namespace zebrin::test {

using Bytes = std::vector<std::uint8_t>;

void setSlot(Bytes& module, int slot, std::uint16_t address) {
    module[static_cast<std::size_t>(0x14 + slot)] = static_cast<std::uint8_t>(address);
    module[static_cast<std::size_t>(0x54 + slot)] = static_cast<std::uint8_t>(address >> 8);
}

Bytes makeModule(const std::vector<Bytes>& patterns, const std::vector<Row>& song,
                 std::uint16_t address) {
    Bytes m(0x300, 0x00);
    const std::uint8_t text[] = {0xA0, 0xE3, 0xED, 0xE3, 0xA0, 0xE4, 0xE1, 0xF4, 0xE1, 0xA0,
                                 0xE6, 0xE9, 0xEC, 0xE5, 0xA0, 0x8E, 0x95, 0x0D, 0x20};
    std::copy(std::begin(text), std::end(text), m.begin());
    m[0x13] = 6;
    std::fill(m.begin() + 0x14, m.begin() + 0x94, 0xFF);
    std::fill(m.begin() + 0x200, m.begin() + 0x255, 0xFE);
    std::fill(m.begin() + 0x255, m.begin() + 0x300, 0xFF);
    m[0x254] = 0xEF;
    for (std::size_t r = 0; r < song.size(); ++r) {
        m[0x200 + r] = song[r].c1;
        m[0x255 + r] = song[r].c2;
        m[0x2AA + r] = song[r].c3;
    }
    auto next = static_cast<std::uint16_t>(address + 0x300);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        setSlot(m, static_cast<int>(i), next);
        m.insert(m.end(), patterns[i].begin(), patterns[i].end());
        next = static_cast<std::uint16_t>(next + patterns[i].size());
    }
    return m;
}

Bytes loadFile(std::uint16_t address, const Bytes& bytes) {
    const auto last = static_cast<std::uint16_t>(address + bytes.size() - 1);
    Bytes file(6 + bytes.size());
    file[0] = 0xFF;
    file[1] = 0xFF;
    file[2] = static_cast<std::uint8_t>(address);
    file[3] = static_cast<std::uint8_t>(address >> 8);
    file[4] = static_cast<std::uint8_t>(last);
    file[5] = static_cast<std::uint8_t>(last >> 8);
    std::copy(bytes.begin(), bytes.end(), file.begin() + 6);
    return file;
}

Bytes tuneFile(const PlacedTune& tune) {
    return loadFile(tune.address, tune.module);
}

Bytes sapFileWith(const std::vector<std::string>& tags, const PlacedTune& tune,
                  const PlacedTune& routine) {
    std::string text = "SAP\r\n";
    for (const std::string& line : tags)
        text += line + "\r\n";
    const auto hex4 = [](std::uint16_t a) {
        const char digits[] = "0123456789ABCDEF";
        return std::string{digits[a >> 12], digits[(a >> 8) & 15], digits[(a >> 4) & 15],
                           digits[a & 15]};
    };
    text +=
        "TYPE C\r\nPLAYER " + hex4(routine.address) + "\r\nMUSIC " + hex4(tune.address) + "\r\n";
    Bytes file(text.begin(), text.end());
    const Bytes first = tuneFile(tune);
    file.insert(file.end(), first.begin(), first.end());
    const Bytes second = loadFile(routine.address, routine.module);
    file.insert(file.end(), second.begin() + 2, second.end()); // no second FF FF
    return file;
}

Bytes memoryWith(const std::vector<PlacedTune>& tunes, std::uint32_t seed) {
    Bytes memory(0x10000);
    std::mt19937 random(seed);
    for (auto& b : memory)
        b = static_cast<std::uint8_t>(random() % 0x60); // no "c" or "m": no stray signature
    for (const PlacedTune& t : tunes)
        std::copy(t.module.begin(), t.module.end(), memory.begin() + t.address);
    return memory;
}

Bytes dumpWith(const std::vector<PlacedTune>& tunes, std::uint32_t seed) {
    Bytes file(64, 0x00);
    const Bytes memory = memoryWith(tunes, seed);
    file.insert(file.end(), memory.begin(), memory.end());
    return file;
}

RoutineWithText routineWithText(std::uint16_t address) {
    RoutineWithText r{makeReplayRoutine(address), 0};
    // The routine ends in 28 bytes of variables, the last 24 a table its frame writes over: the
    // text lies there, never run, and reached by the code.
    const std::string text = " cmc player";
    r.text = r.bytes.size() - 12;
    std::copy(text.begin(), text.end(), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.text));
    return r;
}

Bytes randomWith(std::size_t size, std::size_t at, const Bytes& bytes, std::uint32_t seed) {
    Bytes image = patternBytes(size, seed);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

} // namespace zebrin::test
