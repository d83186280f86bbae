// Images for measuring the replay-routine finder: random bytes, and code made to cost it most
// (jump tables at every byte, then thousands of AND #$70, each a candidate), of any size.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(5);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

inline std::vector<std::uint8_t> costlyCode(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), 2048, 0x4C);
        for (int i = 0; i < 1024; ++i)
            bytes.insert(bytes.end(), {0x29, 0x70});
    }
    bytes.resize(size);
    return bytes;
}
