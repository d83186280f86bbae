// A SAP file read back for the tests: its header lines, then the segments of its binary load
// part. What does not parse so is a test failure where it lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebrin::test {

struct ParsedSap {
    std::vector<std::string> lines;
    struct Segment {
        unsigned address;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Segment> segments;
};

ParsedSap parseSap(const std::vector<std::uint8_t>& file);

} // namespace zebrin::test
