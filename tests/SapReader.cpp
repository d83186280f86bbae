/*
 * Splits a SAP file into header lines and load segments with one index that only moves forward,
 * and reports each departure from the format as a non-fatal check, so the caller still gets
 * whatever was read up to there.
 */
#include "SapReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zebrin::test {

ParsedSap parseSap(const std::vector<std::uint8_t>& file) {
    ParsedSap sap;
    std::size_t at = 0;
    while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] == 0xFF)) {
        const auto cr = std::find(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(), '\r');
        sap.lines.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at), cr);
        // Past the CR and LF. Without a CR, `cr` is the end and `at` lands two past it: the bound
        // is tested before the byte is read, and both loops stop.
        at = static_cast<std::size_t>(cr - file.begin()) + 2;
        EXPECT_TRUE(at <= file.size() && file[at - 1] == '\n')
            << "CR LF after " << sap.lines.back();
    }
    const auto word = [&](std::size_t i) { return unsigned{file[i]} | unsigned{file[i + 1]} << 8; };
    for (at += 2; at + 4 <= file.size();) {
        const unsigned start = word(at), end = word(at + 2);
        EXPECT_LE(start, end);
        const std::size_t next = at + 4 + (end - start + 1);
        EXPECT_LE(next, file.size());
        if (start > end || next > file.size())
            break;
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(at + 4);
        sap.segments.push_back({start, std::vector<std::uint8_t>(from, from + (end - start + 1))});
        at = next;
    }
    EXPECT_EQ(at, file.size()) << "nothing after the last segment";
    return sap;
}

} // namespace zebrin::test
