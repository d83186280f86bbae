// Zip archives made for a test, with libarchive's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zebrin::test {

// A zip holding `files` (name, bytes), deflated.
std::vector<std::uint8_t>
makeZip(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

} // namespace zebrin::test
