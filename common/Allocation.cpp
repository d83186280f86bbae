/*
 * Keeps one failure switch per buffer kind: a FailingAllocations object arms it for its lifetime,
 * and beforeAllocating consults it.
 */
#include "common/Allocation.h"

#include <atomic>
#include <new>

namespace zebrin {

namespace {

// Atomic, as the buffers need not all be taken on the thread that set up the failure.
struct Failure {
    std::atomic<bool> active{false};
    std::atomic<int> passing{0};
    std::atomic<int> refused{0};
};

// Indexed by the enum's value, so Clipboard must stay the last enumerator.
Failure failures[static_cast<int>(LargeBuffer::Clipboard) + 1];

Failure& failureOf(LargeBuffer kind) {
    return failures[static_cast<int>(kind)];
}

} // namespace

void beforeAllocating(LargeBuffer kind) {
    Failure& f = failureOf(kind);
    if (!f.active.load(std::memory_order_acquire))
        return;
    // Takes one pass without going below zero: with one left and two threads racing, one returns
    // and the other throws.
    int left = f.passing.load();
    while (left > 0 && !f.passing.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0)
        return;
    f.refused.fetch_add(1);
    throw std::bad_alloc();
}

FailingAllocations::FailingAllocations(LargeBuffer kind, int passing) : kind_(kind) {
    Failure& f = failureOf(kind);
    f.passing.store(passing);
    f.refused.store(0);
    // Stored last with release, so a thread that sees the switch on also sees the new counts.
    f.active.store(true, std::memory_order_release);
}

FailingAllocations::~FailingAllocations() {
    failureOf(kind_).active.store(false, std::memory_order_release);
}

int FailingAllocations::refused() const {
    return failureOf(kind_).refused.load();
}

} // namespace zebrin
