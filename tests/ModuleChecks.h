// The check of a recognised module that the tune tests share.
#pragma once

#include "tune/CmcModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zebrin::test {

inline void expectModule(const std::optional<CmcModule>& m, std::int64_t first,
                         std::uint16_t address, CmcModule::AddressFrom from, std::int64_t length,
                         const std::string& what) {
    ASSERT_TRUE(m) << what;
    EXPECT_EQ(m->first.value, first) << what;
    EXPECT_EQ(m->address.value, address) << what;
    EXPECT_EQ(m->addressFrom, from) << what;
    EXPECT_EQ(m->length, length) << what;
}

} // namespace zebrin::test
