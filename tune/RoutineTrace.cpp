#include "tune/RoutineTrace.h"

#include <algorithm>
#include <optional>

namespace zebrin::cmc {

namespace {

enum class Index { None, X, Y };

// Which register indexes a three-byte instruction's address.
constexpr Index indexOf(std::uint8_t op) {
    const int group = op & 3, mode = (op >> 2) & 7;
    if (op == 0xBE || (group == 1 && mode == 6))
        return Index::Y;
    if (mode == 7)
        return Index::X;
    return Index::None;
}

constexpr bool storesTo(std::uint8_t op) {
    return op == 0x8D || op == 0x9D || op == 0x99 || op == 0x8E || op == 0x8C;
}

} // namespace

// The highest value a register may hold where it is known from the code just before: an
// immediate load or AND, a transfer, a shift right. A table indexed by such a register reaches
// that far past its address.
struct RegisterBounds {
    std::optional<int> a, x, y;

    void step(std::uint8_t op, std::uint8_t operand) {
        const int group = op & 3;
        switch (op) {
        case 0xA9:
            a = operand;
            return;
        case kAndImmediate:
            a = a ? std::min(*a, int{operand}) : int{operand};
            return;
        case 0x4A:
            return; // LSR A: the bound still holds
        case 0x8A:
            a = x;
            return;
        case 0x98:
            a = y;
            return;
        case 0xA2:
            x = operand;
            return;
        case 0xAA:
            x = a;
            return;
        case 0xA0:
            y = operand;
            return;
        case 0xA8:
            y = a;
            return;
        case kJsr:
            a = x = y = std::nullopt;
            return;
        default:
            break;
        }
        const bool writesA = (group == 1 && (op & 0xE0) != 0x80 && (op & 0xE0) != 0xC0) ||
                             op == 0x0A || op == 0x2A || op == 0x6A || op == 0x68;
        const bool writesX = op == 0xA6 || op == 0xAE || op == 0xB6 || op == 0xBE || op == 0xE8 ||
                             op == 0xCA || op == 0xBA;
        const bool writesY =
            op == 0xA4 || op == 0xAC || op == 0xB4 || op == 0xBC || op == 0xC8 || op == 0x88;
        if (writesA)
            a.reset();
        if (writesX)
            x.reset();
        if (writesY)
            y.reset();
    }
};

int instructionLength(std::uint8_t op) {
    const int group = op & 3, mode = (op >> 2) & 7;
    switch (group) {
    case 1:
        return op == 0x89 ? 0 : (mode == 3 || mode == 6 || mode == 7) ? 3 : 2;
    case 2:
        switch (mode) {
        case 0:
            return op == 0xA2 ? 2 : 0;
        case 2:
            return (op & 0x80) == 0 || op == 0x8A || op == 0xAA || op == 0xCA || op == 0xEA ? 1 : 0;
        case 4:
            return 0;
        case 6:
            return op == 0x9A || op == 0xBA ? 1 : 0;
        case 7:
            return op == 0x9E ? 0 : 3;
        default: // zero page, absolute, zero page indexed
            return mode == 3 ? 3 : 2;
        }
    case 0:
        switch (mode) {
        case 0:
            return op == 0x20 ? 3 : op == 0x00 || op == 0x40 || op == 0x60 ? 1 : op >= 0xA0 ? 2 : 0;
        case 1:
            return op == 0x24 || op >= 0x84 ? 2 : 0;
        case 2:
        case 6:
            return 1;
        case 3:
            return op == 0x2C || op >= 0x4C ? 3 : 0;
        case 4:
            return 2; // branches
        case 5:
            return op == 0x94 || op == 0xB4 ? 2 : 0;
        default:
            return op == 0xBC ? 3 : 0;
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
                !holds(static_cast<std::uint16_t>(at + n - 1)) || op == 0x00) {
                path.decoded = false;
                break;
            }
            for (int i = 0; i < n; ++i)
                code_.set(relative(static_cast<std::uint16_t>(at + i)));
            reachAt(static_cast<std::uint16_t>(at + n - 1));
            const std::uint8_t lo = n > 1 ? image_[static_cast<std::size_t>(offset + 1)] : 0;
            const std::uint8_t hi = n > 2 ? image_[static_cast<std::size_t>(offset + 2)] : 0;
            const auto target = static_cast<std::uint16_t>(lo | hi << 8);
            bounds.step(op, lo);
            if (op == kAndImmediate && lo == kCommandMask)
                path.decodesCommand = true;
            if (op == kJmp || op == kJsr) {
                if (holds(target))
                    todo.emplace_back(target, static_cast<std::uint16_t>(at + 1));
                if (op == kJmp)
                    break;
            } else if (n == 3 && op != 0x6C) {
                if ((target & 0xFF00) == 0xD200 && storesTo(op))
                    path.writesPokey = true;
                reference(target, op, bounds);
            }
            if (op == 0x60 || op == 0x40 || op == 0x6C)
                break;
            const auto next = static_cast<std::uint16_t>(at + n);
            if ((op & 0x1F) == 0x10) // a branch: both ways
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
