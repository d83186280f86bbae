// The memory one file's members take, at every level of nesting together: a zip of zips holds
// the inner members while the outer ones are still held, so one budget covers them all, and it
// is asked before the bytes are made, never after.
#pragma once

#include "common/Error.h"
#include "containers/Container.h"

#include <cstdint>
#include <string>

namespace zebrin {

// Thrown where the members would pass a limit: the whole file is refused, as a bomb.
class UnpackTooLarge : public Error {
public:
    explicit UnpackTooLarge(std::uint64_t limit);
};

class UnpackBudget {
public:
    explicit UnpackBudget(const ContainerLimits& limits) : limits_(limits) {}

    // Takes room for `bytes` more of a member whose bytes so far are `memberSoFar` (before
    // these): tells the caller's hold first, and throws the too-large error where a member or
    // all of them together would pass their limit.
    void take(std::uint64_t bytes, std::uint64_t memberSoFar = 0);
    // Takes room for members yet to be made, `bytes` of them at most in all: the limit of all
    // members together is asked, not that of one.
    void reserve(std::uint64_t bytes);
    // Gives back the bytes of a member let go (a container replaced by its members).
    void giveBack(std::uint64_t bytes);

    // Lets the caller handle its events: called as the work goes on.
    void pause() const {
        if (limits_.pause)
            limits_.pause();
    }

    [[nodiscard]] std::uint64_t held() const { return held_; }
    [[nodiscard]] const ContainerLimits& limits() const { return limits_; }

private:
    const ContainerLimits& limits_;
    std::uint64_t held_ = 0;
};

// A size as a user reads it: "2 GiB", "1.5 MiB", "600 KiB", "12 bytes".
[[nodiscard]] std::string sizeText(std::uint64_t bytes);

} // namespace zebrin
