// CMC modules made for a test: the fixed part with the editor's text (or another), a song from
// row 0 and the patterns given, packed one after another from $300 (from $400 for CMS's six song
// columns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zebrin::test {

inline constexpr std::uint8_t kEnd = 0xFF; // the editor's end of a pattern

// One row of the song table; an empty column holds $FF. Columns 4-6, for the second POKEY, are a
// stereo module's only.
struct Row {
    std::uint8_t c1, c2 = 0xFF, c3 = 0xFF, c4 = 0xFF, c5 = 0xFF, c6 = 0xFF;
};

inline std::uint8_t note(int n = 0) {
    return static_cast<std::uint8_t>(0x40 + n);
}
inline std::uint8_t pause(int rows) {
    return static_cast<std::uint8_t>(0x80 + rows - 1);
}

// Where the modules of the tests are made for, and lie in their dumps.
inline constexpr std::uint16_t kModuleAt = 0x4000;

// Instrument 3, a note, a pause of 4 rows, a note, the end: 6 rows.
inline const std::vector<std::uint8_t> kShortPattern = {0x03, note(1), pause(4), note(2), kEnd};

// Points pattern entry `slot` of `module` at `address`.
void setSlot(std::vector<std::uint8_t>& module, int slot, std::uint16_t address);

// What a module's bytes 0-18, up to its tempo, hold: an editor's text in inverse video, or what a
// program wrote over it.
enum class Text {
    Editor,       // " cmc data file " and 8E 95 0D 20: the signature one byte in
    ThreeQuarter, // "0cmc data file ", its "0" plain, as CM3's composer saved them
    Tr21,         // "cmc 2.1aTR file": the signature at the first byte
    NewData,      // " new cmc data  ": the signature five bytes in
    CmcPlus,      // " CMC+ datafile " and four spaces: upper case, no signature
    DoubleScmc,   // CMS's " Double SCMC v2.02 " in screen codes: no signature
    EndBytes,     // overwritten: $FF to the tempo but for a last space
    Zeros,        // overwritten: zeros
    Code,         // overwritten by a program's 6502 code
};

// The 19 bytes of `text`.
std::vector<std::uint8_t> textBytes(Text text);

// How a module is made besides its song and patterns.
struct ModuleForm {
    Text text = Text::Editor;
    // CMS's layout: six song columns, 4-6 at $300/$355/$3AA, and the patterns after them.
    bool stereo = false;
    // Bytes between the fixed part and the first pattern.
    std::vector<std::uint8_t> room = {};
};

// A module made for `address`: `song` from row 0 (every other row empty), its patterns one after
// another right after the fixed part and `form.room`, in slots 0, 1, ...; every other slot $FFFF.
std::vector<std::uint8_t> makeModule(const std::vector<std::vector<std::uint8_t>>& patterns,
                                     const std::vector<Row>& song,
                                     std::uint16_t address = kModuleAt,
                                     const ModuleForm& form = {});

// A module at the address it is made for.
struct PlacedTune {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> module;
};

// A binary load file of one segment: FF FF, the first and the last address, `bytes`.
std::vector<std::uint8_t> loadFile(std::uint16_t address, const std::vector<std::uint8_t>& bytes);

// A tune as it is kept on its own: the load file of its module.
std::vector<std::uint8_t> tuneFile(const PlacedTune& tune);

// A SAP file of type C as the archive keeps one: "SAP", the `tags` lines, TYPE C, PLAYER and
// MUSIC, then the tune's segment and the routine's.
std::vector<std::uint8_t> sapFileWith(const std::vector<std::string>& tags, const PlacedTune& tune,
                                      const PlacedTune& routine);

// Appends a binary load segment (start, end, bytes) of `module`'s bytes [from, to), for `address`,
// without the FF FF marker.
void addSegment(std::vector<std::uint8_t>& file, std::uint16_t address,
                const std::vector<std::uint8_t>& module, std::size_t from, std::size_t to);

// A module of four patterns of 5 bytes (kShortPattern) whose song does not play the third, as an
// archive keeps it: a binary load file of its fixed part, its first two patterns and its fourth
// in segments of their own, the third's bytes dropped.
struct SplitTune {
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> held; // the module as memory holds it: the third pattern zero
    std::int64_t lastInFile = 0;    // where its last byte lies in the file
};
SplitTune splitTune(const std::vector<std::uint8_t>& module, std::uint16_t address);

// 64 KiB of memory holding each tune at its address; elsewhere repeatable random bytes below
// $60, so that no stray signature lies there.
std::vector<std::uint8_t> memoryWith(const std::vector<PlacedTune>& tunes, std::uint32_t seed = 11);

// That memory after the 64-byte header an emulator writes before it: a memory dump.
std::vector<std::uint8_t> dumpWith(const std::vector<PlacedTune>& tunes, std::uint32_t seed = 11);

// A replay routine made for `address` that carries the editor's signature in its own bytes, as a
// real one carries " cmc player": in the variables after its code, which its frame writes, so
// that the routine finder counts the text as the routine's.
struct RoutineWithText {
    std::vector<std::uint8_t> bytes;
    std::size_t text = 0; // where the space before "cmc" lies: the CMC 2.0 entry's position
};
RoutineWithText routineWithText(std::uint16_t address);

// `size` repeatable random bytes with `bytes` at `at`.
std::vector<std::uint8_t> randomWith(std::size_t size, std::size_t at,
                                     const std::vector<std::uint8_t>& bytes, std::uint32_t seed);

} // namespace zebrin::test
