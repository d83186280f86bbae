/*
 * Makes the byte images that tune tests read: modules with a chosen identifying text, and the load
 * files, SAP files, memory dumps and split files that hold them. makeModule lays out the fixed
 * tables and appends the patterns, and the other makers wrap or place its kind of result.
 * Addresses are 16-bit and stored low byte first in file headers, but split over two tables inside
 * a module. Random filling comes from a caller's seed, so a test sees the same bytes on each run.
 */
#include "ModuleMaker.h"

#include "RoutineMaker.h"
#include "TestFiles.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace zebrin::test {

using Bytes = std::vector<std::uint8_t>;

// Low bytes lie in one table and high bytes in another 64 bytes on, so slots run from 0 to 63.
// Slot 2 with address 0x3456 puts 0x56 at 0x16 and 0x34 at 0x56.
void setSlot(Bytes& module, int slot, std::uint16_t address) {
    module[static_cast<std::size_t>(0x14 + slot)] = static_cast<std::uint8_t>(address);
    module[static_cast<std::size_t>(0x54 + slot)] = static_cast<std::uint8_t>(address >> 8);
}

namespace {

// The bytes after an editor's text, up to the tempo.
constexpr std::uint8_t kTextTail[] = {0x8E, 0x95, 0x0D, 0x20};

Bytes inverse(std::string_view text) {
    Bytes bytes;
    for (const char c : text)
        bytes.push_back(static_cast<std::uint8_t>(c | 0x80));
    return bytes;
}

// As the screen shows ATASCII: $20-$5F are codes $00-$3F, $00-$1F are $40-$5F.
Bytes inverseScreenCodes(std::string_view text) {
    Bytes bytes;
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        // "D" (0x44) becomes 0x24 and is stored as 0xA4, while "o" (0x6F) keeps its code and is
        // stored as 0xEF.
        const int code = c < 0x20 ? c + 0x40 : c < 0x60 ? c - 0x20 : c;
        bytes.push_back(static_cast<std::uint8_t>(code | 0x80));
    }
    return bytes;
}

// The editor texts have 15 characters, so these four bytes bring them to 19.
Bytes withTail(Bytes text) {
    text.insert(text.end(), std::begin(kTextTail), std::end(kTextTail));
    return text;
}

} // namespace

// Each form gives 19 bytes, filling offsets 0 to 0x12 of a module and ending just before the tempo
// at 0x13.
Bytes textBytes(Text text) {
    switch (text) {
    case Text::Editor:
        return withTail(inverse(" cmc data file "));
    case Text::ThreeQuarter: {
        Bytes bytes = withTail(inverse("0cmc data file "));
        // The first character alone is stored without bit 7: 0x30 instead of 0xB0.
        bytes[0] = '0';
        return bytes;
    }
    case Text::Tr21:
        return withTail(inverse("cmc 2.1aTR file"));
    case Text::NewData:
        return withTail(inverse(" new cmc data  "));
    case Text::CmcPlus: {
        Bytes bytes = inverse(" CMC+ datafile ");
        bytes.insert(bytes.end(), 4, 0x20);
        return bytes;
    }
    case Text::DoubleScmc:
        return inverseScreenCodes(" Double SCMC v2.02 ");
    case Text::EndBytes: {
        Bytes bytes(18, 0xFF);
        bytes.push_back(0x20);
        return bytes;
    }
    case Text::Zeros:
        return Bytes(19, 0x00);
    case Text::Code:
        // LDA #0, STA $D208, LDX #8, STA $D200,X, DEX, BPL, LDA #3, STA $D20F, RTS
        return {0xA9, 0x00, 0x8D, 0x08, 0xD2, 0xA2, 0x08, 0x9D, 0x00, 0xD2,
                0xCA, 0x10, 0xFA, 0xA9, 0x03, 0x8D, 0x0F, 0xD2, 0x60};
    }
    return {};
}

Bytes makeModule(const std::vector<Bytes>& patterns, const std::vector<Row>& song,
                 std::uint16_t address, const ModuleForm& form) {
    // A stereo module has one more 256-byte page, for the song columns of c4 to c6.
    const std::size_t fixed = form.stereo ? 0x400 : 0x300;
    Bytes m(fixed, 0x00);
    const Bytes text = textBytes(form.text);
    std::copy(text.begin(), text.end(), m.begin());
    m[0x13] = 6;
    // Covers the 64 low and 64 high address bytes, so a slot without a pattern reads 0xFFFF.
    std::fill(m.begin() + 0x14, m.begin() + 0x94, 0xFF);
    // Each song column is 85 bytes: 0x200, 0x255 and 0x2AA are 0x55 apart. The defaults go in
    // before the rows, which overwrite them from the top. A song of more than 85 rows would run
    // into the next column.
    std::fill(m.begin() + 0x200, m.begin() + 0x255, 0xFE);
    std::fill(m.begin() + 0x255, m.end(), 0xFF);
    m[0x254] = 0xEF;
    for (std::size_t r = 0; r < song.size(); ++r) {
        m[0x200 + r] = song[r].c1;
        m[0x255 + r] = song[r].c2;
        m[0x2AA + r] = song[r].c3;
        if (form.stereo) {
            m[0x300 + r] = song[r].c4;
            m[0x355 + r] = song[r].c5;
            m[0x3AA + r] = song[r].c6;
        }
    }
    m.insert(m.end(), form.room.begin(), form.room.end());
    // Patterns follow the fixed part and any extra room. At address 0x3000, mono and without room,
    // the first lies at 0x3300, and if it is 5 bytes long the second lies at 0x3305.
    auto next = static_cast<std::uint16_t>(address + m.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        setSlot(m, static_cast<int>(i), next);
        m.insert(m.end(), patterns[i].begin(), patterns[i].end());
        next = static_cast<std::uint16_t>(next + patterns[i].size());
    }
    return m;
}

Bytes loadFile(std::uint16_t address, const Bytes& bytes) {
    // The header holds the last address itself, not the one after it: 0x300 bytes at 0x3000 end at
    // 0x32FF. Empty input would give an end below the start.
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
    // Writes four digits in every case, keeping leading zeros: 0x0500 becomes "0500".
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
    // Copied over the noise in list order, so where tunes overlap the later one wins. Each must
    // end within the 64 KB, as nothing here wraps round.
    for (const PlacedTune& t : tunes)
        std::copy(t.module.begin(), t.module.end(), memory.begin() + t.address);
    return memory;
}

Bytes dumpWith(const std::vector<PlacedTune>& tunes, std::uint32_t seed) {
    // These 64 bytes come before the memory, so address 0x3000 is found at file offset 0x3040.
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
    // The text has 11 characters and starts 12 bytes before the end, so it lies inside the table
    // and leaves the final byte as it was.
    r.text = r.bytes.size() - 12;
    std::copy(text.begin(), text.end(), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.text));
    return r;
}

// Lays `bytes` over seeded filler at offset `at`; they must fit in `size`, since the image does
// not grow.
Bytes randomWith(std::size_t size, std::size_t at, const Bytes& bytes, std::uint32_t seed) {
    Bytes image = patternBytes(size, seed);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

// Appends a segment header and the module bytes from `from` up to but not including `to`, which
// must be the greater. The FF FF mark is left to the caller, as it stands once at the front of the
// file.
void addSegment(std::vector<std::uint8_t>& file, std::uint16_t address,
                const std::vector<std::uint8_t>& module, std::size_t from, std::size_t to) {
    const auto last = static_cast<std::uint16_t>(address + (to - from) - 1);
    for (const std::uint16_t word : {address, last}) {
        file.push_back(static_cast<std::uint8_t>(word));
        file.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    file.insert(file.end(), module.begin() + static_cast<std::ptrdiff_t>(from),
                module.begin() + static_cast<std::ptrdiff_t>(to));
}

// Writes a module of 5-byte patterns as three segments, leaving out the third pattern. For address
// 0x3000 they start at 0x3000, 0x3300 and 0x330F, with a gap from 0x330A to 0x330E. The module
// needs more than three patterns, or the last segment would have no bytes.
SplitTune splitTune(const std::vector<std::uint8_t>& module, std::uint16_t address) {
    constexpr std::size_t kPattern = 5, kFixed = 0x300;
    SplitTune s;
    s.file = {0xFF, 0xFF};
    addSegment(s.file, address, module, 0, kFixed);
    addSegment(s.file, static_cast<std::uint16_t>(address + kFixed), module, kFixed,
               kFixed + 2 * kPattern);
    addSegment(s.file, static_cast<std::uint16_t>(address + kFixed + 3 * kPattern), module,
               kFixed + 3 * kPattern, module.size());
    s.lastInFile = static_cast<std::int64_t>(s.file.size()) - 1;
    s.held = module;
    // The copy of the module has zeros where the file has its gap, so its later patterns keep
    // their offsets.
    std::fill_n(s.held.begin() + kFixed + 2 * kPattern, kPattern, 0);
    return s;
}

} // namespace zebrin::test
