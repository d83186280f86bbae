#include "RoutineMaker.h"

namespace zebrin::test {

const std::vector<std::uint8_t> kCmcFrequencies = {
    0x00, 0x00, 0x00, 0x00, 0xF2, 0xE9, 0xDA, 0xCE, 0xBF, 0xB6, 0xAA, 0xA1, 0x98,
    0x8F, 0x89, 0x80, 0x7A, 0x71, 0x6B, 0x65, 0x5F, 0x00, 0x56, 0x50, 0x67, 0x60,
    0x5A, 0x55, 0x51, 0x4C, 0x48, 0x43, 0x3F, 0x3D, 0x39, 0x34, 0x33, 0x39, 0x2D,
    0x2A, 0x28, 0x25, 0x24, 0x21, 0x1F, 0x1E, 0x00, 0x00, 0x0F, 0x0E, 0x0D, 0x0C,
    0x0B, 0x0A, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00};
const std::vector<std::uint8_t> kCmrFrequencies = {
    0x00, 0x00, 0x00, 0x00, 0xF2, 0xE9, 0xDA, 0xCE, 0xBF, 0xB6, 0xAA, 0xA1, 0x98,
    0x8F, 0x89, 0x80, 0x7A, 0x71, 0x6B, 0x65, 0x5F, 0x5C, 0x56, 0x50, 0x4D, 0x47,
    0x44, 0x41, 0x3E, 0x38, 0x35, 0x88, 0x7F, 0x79, 0x73, 0x6C, 0x67, 0x60, 0x5A,
    0x55, 0x51, 0x4C, 0x48, 0x43, 0x3F, 0x3D, 0x39, 0x34, 0x33, 0x30, 0x2D, 0x2A,
    0x28, 0x25, 0x24, 0x21, 0x1F, 0x1E, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00};

namespace {

// 6502 opcodes of the routine.
constexpr std::uint8_t kJmp = 0x4C, kRts = 0x60, kStaAbs = 0x8D, kStxAbs = 0x8E, kStyAbs = 0x8C,
                       kLdaAbs = 0xAD, kLdaImm = 0xA9, kLdyImm = 0xA0, kLdaIndY = 0xB1,
                       kStaZp = 0x85, kAndImm = 0x29, kCmpImm = 0xC9, kBne = 0xD0;
constexpr std::uint8_t kPointer = 0xFE; // a zero-page pointer to the module
constexpr std::uint16_t kPokey = 0xD200;
// Variables after the code, as a routine keeps its own: command, X, Y, the module's byte, and
// a table the frame clears.
constexpr int kVariables = 4, kTable = 24;

class Assembler {
public:
    explicit Assembler(std::uint16_t origin) : origin_(origin) {}
    [[nodiscard]] std::uint16_t here() const {
        return static_cast<std::uint16_t>(origin_ + code_.size());
    }
    void op(std::uint8_t o) { code_.push_back(o); }
    void op(std::uint8_t o, std::uint8_t b) {
        op(o);
        op(b);
    }
    void op(std::uint8_t o, std::uint16_t word) {
        op(o);
        op(static_cast<std::uint8_t>(word));
        op(static_cast<std::uint8_t>(word >> 8));
    }
    void patch(std::size_t at, std::uint16_t word) {
        code_[at] = static_cast<std::uint8_t>(word);
        code_[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    [[nodiscard]] std::size_t size() const { return code_.size(); }
    std::vector<std::uint8_t>& bytes() { return code_; }

private:
    std::uint16_t origin_;
    std::vector<std::uint8_t> code_;
};

} // namespace

std::vector<std::uint8_t> makeReplayRoutine(std::uint16_t address,
                                            const std::vector<std::uint8_t>& tables) {
    Assembler a(address);
    // The jump table; the targets are filled in once known.
    a.op(kJmp, std::uint16_t{0});
    a.op(kJmp, std::uint16_t{0});
    a.op(kJmp, std::uint16_t{0});
    // The variables lie after the code, at a place known only at the end: their uses are
    // patched.
    std::vector<std::pair<std::size_t, int>> uses;
    const auto variable = [&](std::uint8_t o, int k) {
        a.op(o, std::uint16_t{0});
        uses.emplace_back(a.size() - 2, k);
    };

    // Song start: A is the command, X and Y the module's address for $70.
    const std::uint16_t start = a.here();
    // The later calls (a song's number in X) keep what the first was given.
    variable(kStaAbs, 0);
    a.op(kAndImm, std::uint8_t{0x70});
    a.op(kCmpImm, std::uint8_t{0x70});
    a.op(kBne, std::uint8_t{0}); // to the RTS, patched below
    const std::size_t branch = a.size() - 1;
    variable(kStxAbs, 1);
    variable(kStyAbs, 2);
    variable(kLdaAbs, 1);
    a.op(kStaZp, kPointer);
    variable(kLdaAbs, 2);
    a.op(kStaZp, static_cast<std::uint8_t>(kPointer + 1));
    a.op(kLdyImm, std::uint8_t{0x13});
    a.op(kLdaIndY, kPointer);
    variable(kStaAbs, 3);
    a.bytes()[branch] = static_cast<std::uint8_t>(a.size() - branch - 1);
    a.op(kRts);

    // A frame: three tones from what song start kept, and the table cleared.
    const std::uint16_t play = a.here();
    const std::pair<int, int> tones[] = {{2, 0}, {1, 2}, {3, 4}}; // variable, AUDF register
    for (const auto& [v, audf] : tones) {
        variable(kLdaAbs, v);
        a.op(kStaAbs, static_cast<std::uint16_t>(kPokey + audf));
        a.op(kLdaImm, std::uint8_t{0xA8}); // pure tone, half volume
        a.op(kStaAbs, static_cast<std::uint16_t>(kPokey + audf + 1));
    }
    for (int k = 0; k < kTable; ++k)
        variable(kStaAbs, kVariables + k);
    // The first and the last byte of the tables: what lies between is the routine's too.
    if (!tables.empty()) {
        variable(kLdaAbs, kVariables + kTable);
        variable(kLdaAbs, kVariables + kTable + static_cast<int>(tables.size()) - 1);
    }
    a.op(kRts);

    const std::uint16_t variables = a.here();
    for (const auto& [at, k] : uses)
        a.patch(at, static_cast<std::uint16_t>(variables + k));
    a.patch(1, start); // PLAYER+0 starts a song too
    a.patch(4, start);
    a.patch(7, play);
    a.bytes().insert(a.bytes().end(), kVariables + kTable, 0);
    a.bytes().insert(a.bytes().end(), tables.begin(), tables.end());
    return a.bytes();
}

} // namespace zebrin::test
