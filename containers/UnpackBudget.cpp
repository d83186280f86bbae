/*
 * Keeps count of the bytes held while unpacking, against one limit for a member and one for the
 * total. take checks the member's limit and then goes through reserve, which checks the total;
 * giveBack lowers the count again.
 */
#include "containers/UnpackBudget.h"

#include <cstdio>
#include <iterator>

namespace zebrin {

void UnpackBudget::take(std::uint64_t bytes, std::uint64_t memberSoFar) {
    if (memberSoFar + bytes > limits_.memberBytes)
        throw UnpackTooLarge(limits_.memberBytes);
    reserve(bytes);
}

void UnpackBudget::reserve(std::uint64_t bytes) {
    if (held_ + bytes > limits_.totalBytes)
        throw UnpackTooLarge(limits_.totalBytes);
    // Told the new total before it is counted: if the callback throws, held_ stays as it was.
    if (limits_.hold)
        limits_.hold(held_ + bytes);
    held_ += bytes;
}

void UnpackBudget::giveBack(std::uint64_t bytes) {
    // Giving back more than is held stops at 0, as the unsigned count would otherwise wrap round.
    held_ -= bytes < held_ ? bytes : held_;
    if (limits_.hold)
        limits_.hold(held_);
}

UnpackTooLarge::UnpackTooLarge(std::uint64_t limit)
    : Error("The archive unpacks to more than Zebrin can hold (" + sizeText(limit) + ")") {}

std::string sizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // From 1023.95 on, one decimal would round to 1024.0, so the next unit is used: 1048575 bytes
    // show as "1 MiB", not "1024 KiB".
    for (; value >= 1023.95 && unit + 1 < std::size(kUnits); ++unit)
        value /= 1024;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    // A limit of 2^31 - 1 bytes reads as the 2 GiB it is meant to be.
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
        shown.resize(shown.size() - 2);
    return shown + " " + kUnits[unit];
}

} // namespace zebrin
