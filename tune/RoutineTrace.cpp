#include "tune/RoutineTrace.h"

#include "common/LittleEndian.h"

#include <algorithm>
#include <optional>

namespace zebrin::cmc {

namespace {

// An opcode is aaabbbcc: cc its group, bbb its addressing mode, aaa its operation.
constexpr int groupOf(std::uint8_t op) {
    return op & 3;
}
constexpr int modeOf(std::uint8_t op) {
    return (op >> 2) & 7;
}
constexpr int operationOf(std::uint8_t op) {
    return op >> 5;
}

enum Group : int { kControlGroup, kAluGroup, kReadModifyWriteGroup };

// The addressing modes all groups share, and the ALU group's own.
constexpr int kZeroPage = 1, kAbsolute = 3, kZeroPageIndexed = 5, kAbsoluteIndexed = 7;
constexpr int kAbsoluteY = 6;
// The control and read-modify-write groups' own: the calls and returns (control) and the
// immediates, the one-byte instructions, the branches (control).
constexpr int kCallOrImmediate = 0, kImpliedOrAccumulator = 2, kBranch = 4, kImplied = 6;

// The ALU group's operations that write no A, and the read-modify-write group's last shift.
constexpr int kStaOperation = 4, kCmpOperation = 6;
constexpr int kRorOperation = 3;

// Opcodes by mnemonic and mode: loads, transfers and stores that the trace follows the
// registers through, and those the length table tells from the undocumented ones beside them.
constexpr std::uint8_t kLdaImmediate = 0xA9, kLdxImmediate = 0xA2, kLdyImmediate = 0xA0;
constexpr std::uint8_t kLdxZeroPage = 0xA6, kLdxAbsolute = 0xAE, kLdxZeroPageY = 0xB6,
                       kLdxAbsoluteY = 0xBE;
constexpr std::uint8_t kLdyZeroPage = 0xA4, kLdyAbsolute = 0xAC, kLdyZeroPageX = 0xB4,
                       kLdyAbsoluteX = 0xBC;
constexpr std::uint8_t kTax = 0xAA, kTay = 0xA8, kTxa = 0x8A, kTya = 0x98, kTxs = 0x9A, kTsx = 0xBA;
constexpr std::uint8_t kInx = 0xE8, kDex = 0xCA, kIny = 0xC8, kDey = 0x88;
constexpr std::uint8_t kAslA = 0x0A, kRolA = 0x2A, kLsrA = 0x4A, kRorA = 0x6A, kPla = 0x68;
constexpr std::uint8_t kStaAbsolute = 0x8D, kStaAbsoluteX = 0x9D, kStaAbsoluteY = 0x99,
                       kStxAbsolute = 0x8E, kStyAbsolute = 0x8C;
constexpr std::uint8_t kStyZeroPage = 0x84, kStyZeroPageX = 0x94;
constexpr std::uint8_t kBitZeroPage = 0x24, kBitAbsolute = 0x2C, kNop = 0xEA;
// Undocumented: STA immediate, SHX absolute,Y.
constexpr std::uint8_t kStaImmediate = 0x89, kShx = 0x9E;

// An instruction whose operand is an address of 16 bits.
constexpr int kAddressLength = 3;

// POKEY's registers, mirrored through the page.
constexpr std::uint16_t kPageMask = 0xFF00, kPokeyPage = 0xD200;

enum class Index { None, X, Y };

// Which register indexes a three-byte instruction's address.
constexpr Index indexOf(std::uint8_t op) {
    const int mode = modeOf(op);
    if (op == kLdxAbsoluteY || (groupOf(op) == kAluGroup && mode == kAbsoluteY))
        return Index::Y;
    if (mode == kAbsoluteIndexed)
        return Index::X;
    return Index::None;
}

constexpr bool storesTo(std::uint8_t op) {
    return op == kStaAbsolute || op == kStaAbsoluteX || op == kStaAbsoluteY || op == kStxAbsolute ||
           op == kStyAbsolute;
}

} // namespace

// The highest value a register may hold where it is known from the code just before: an
// immediate load or AND, a transfer, a shift right. A table indexed by such a register reaches
// that far past its address.
struct RegisterBounds {
    std::optional<int> a, x, y;

    void step(std::uint8_t op, std::uint8_t operand) {
        switch (op) {
        case kLdaImmediate:
            a = operand;
            return;
        case kAndImmediate:
            a = a ? std::min(*a, int{operand}) : int{operand};
            return;
        case kLsrA:
            return; // the bound still holds
        case kTxa:
            a = x;
            return;
        case kTya:
            a = y;
            return;
        case kLdxImmediate:
            x = operand;
            return;
        case kTax:
            x = a;
            return;
        case kLdyImmediate:
            y = operand;
            return;
        case kTay:
            y = a;
            return;
        case kJsr:
            a = x = y = std::nullopt;
            return;
        default:
            break;
        }
        const int operation = operationOf(op);
        const bool writesA = (groupOf(op) == kAluGroup && operation != kStaOperation &&
                              operation != kCmpOperation) ||
                             op == kAslA || op == kRolA || op == kRorA || op == kPla;
        const bool writesX = op == kLdxZeroPage || op == kLdxAbsolute || op == kLdxZeroPageY ||
                             op == kLdxAbsoluteY || op == kInx || op == kDex || op == kTsx;
        const bool writesY = op == kLdyZeroPage || op == kLdyAbsolute || op == kLdyZeroPageX ||
                             op == kLdyAbsoluteX || op == kIny || op == kDey;
        if (writesA)
            a.reset();
        if (writesX)
            x.reset();
        if (writesY)
            y.reset();
    }
};

int instructionLength(std::uint8_t op) {
    const int mode = modeOf(op);
    switch (groupOf(op)) {
    case kAluGroup:
        if (op == kStaImmediate)
            return 0;
        return mode == kAbsolute || mode == kAbsoluteY || mode == kAbsoluteIndexed ? 3 : 2;
    case kReadModifyWriteGroup:
        switch (mode) {
        case kCallOrImmediate:
            return op == kLdxImmediate ? 2 : 0;
        case kImpliedOrAccumulator: {
            const bool shift = operationOf(op) <= kRorOperation; // ASL, ROL, LSR, ROR A
            return shift || op == kTxa || op == kTax || op == kDex || op == kNop ? 1 : 0;
        }
        case kBranch: // no branches in this group
            return 0;
        case kImplied:
            return op == kTxs || op == kTsx ? 1 : 0;
        case kAbsoluteIndexed:
            return op == kShx ? 0 : 3;
        default: // zero page, absolute, zero page indexed
            return mode == kAbsolute ? 3 : 2;
        }
    case kControlGroup:
        switch (mode) {
        case kCallOrImmediate: // JSR, BRK, RTI, RTS, then LDY, CPY and CPX from $A0 on
            return op == kJsr                               ? 3
                   : op == kBrk || op == kRti || op == kRts ? 1
                   : op >= kLdyImmediate                    ? 2
                                                            : 0;
        case kZeroPage: // BIT, then STY, LDY, CPY and CPX from $84 on
            return op == kBitZeroPage || op >= kStyZeroPage ? 2 : 0;
        case kImpliedOrAccumulator:
        case kImplied:
            return 1;
        case kAbsolute: // BIT, then JMP, JMP indirect, STY, LDY, CPY and CPX from $4C on
            return op == kBitAbsolute || op >= kJmp ? 3 : 0;
        case kBranch:
            return 2;
        case kZeroPageIndexed:
            return op == kStyZeroPageX || op == kLdyZeroPageX ? 2 : 0;
        default:
            return op == kLdyAbsoluteX ? 3 : 0;
        }
    default:
        return 0;
    }
}

RoutineTrace::Path RoutineTrace::follow(std::uint16_t entry) {
    Path path;
    // Each place to go on from, with the address of the operand that named it (0 for none).
    std::vector<std::pair<std::uint16_t, std::uint16_t>> todo{{entry, 0}};
    while (!todo.empty() && path.decoded) {
        auto [at, namedAt] = todo.back();
        todo.pop_back();
        // The routine patches some calls before it makes them: their operand is no target.
        if (namedAt != 0 && (written(namedAt) || written(namedAt + 1)))
            continue;
        RegisterBounds bounds;
        while (holds(at) && !code_.test(relative(at))) {
            const std::int64_t offset = first_ + relative(at);
            const std::uint8_t op = image_[static_cast<std::size_t>(offset)];
            const int n = instructionLength(op);
            if (n == 0 || offset + n > static_cast<std::int64_t>(image_.size()) ||
                !holds(static_cast<std::uint16_t>(at + n - 1)) || op == kBrk) {
                path.decoded = false;
                break;
            }
            ++steps_;
            for (int i = 0; i < n; ++i)
                code_.set(relative(static_cast<std::uint16_t>(at + i)));
            reachAt(static_cast<std::uint16_t>(at + n - 1));
            const std::uint8_t lo = n > 1 ? image_[static_cast<std::size_t>(offset + 1)] : 0;
            const std::uint8_t hi = n > 2 ? image_[static_cast<std::size_t>(offset + 2)] : 0;
            const std::uint16_t target = wordOf(lo, hi);
            bounds.step(op, lo);
            if (op == kAndImmediate && lo == kCommandMask)
                path.decodesCommand = true;
            if (op == kJmp || op == kJsr) {
                if (holds(target))
                    todo.emplace_back(target, static_cast<std::uint16_t>(at + 1));
                if (op == kJmp)
                    break;
            } else if (n == kAddressLength && op != kJmpIndirect) {
                if ((target & kPageMask) == kPokeyPage && storesTo(op))
                    path.writesPokey = true;
                reference(target, op, bounds);
            }
            if (op == kRts || op == kRti || op == kJmpIndirect)
                break;
            const auto next = static_cast<std::uint16_t>(at + n);
            if (isBranch(op))
                todo.emplace_back(static_cast<std::uint16_t>(next + static_cast<std::int8_t>(lo)),
                                  0);
            at = next;
        }
    }
    return path;
}

void RoutineTrace::tryFollow(std::uint16_t entry) {
    const RoutineTrace before = *this;
    if (!follow(entry).decoded)
        *this = before;
}

std::int64_t RoutineTrace::length() const {
    const std::int64_t left = static_cast<std::int64_t>(image_.size()) - first_;
    return std::min(lastReached_ + 1, left);
}

bool RoutineTrace::holds(std::uint16_t at) const {
    const std::int64_t r = relative(at);
    return r >= 0 && r < kRoutineSpan && first_ + r < static_cast<std::int64_t>(image_.size());
}

bool RoutineTrace::written(int at) const {
    const auto a = static_cast<std::uint16_t>(at);
    return holds(a) && written_.test(static_cast<std::size_t>(relative(a)));
}

void RoutineTrace::reference(std::uint16_t target, std::uint8_t op, const RegisterBounds& bounds) {
    if (!holds(target))
        return;
    referenced_.set(static_cast<std::size_t>(relative(target)));
    if (storesTo(op))
        written_.set(static_cast<std::size_t>(relative(target)));
    const Index index = indexOf(op);
    const std::optional<int> reach = index == Index::X   ? bounds.x
                                     : index == Index::Y ? bounds.y
                                                         : std::optional<int>(0);
    lastReached_ =
        std::max(lastReached_, std::min(relative(target) + reach.value_or(0), kRoutineSpan - 1));
}

} // namespace zebrin::cmc
