// A tune whose file lacks bytes its song plays, as some files were archived: still recognised at
// the address its file gives, ending where its bytes end, and marked incomplete with the patterns
// that are not all there.
#include "ModuleMaker.h"
#include "image/AddressMap.h"
#include "tune/CmcModule.h"

#include <gtest/gtest.h>

namespace zebrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kShortPattern;
using test::note;
using test::pause;

TEST(IncompleteTune, TheMissingPatternsAreNamed) {
    // Three patterns of 5, 6 and 5 bytes from $300; the song plays all three.
    const Bytes second = {0x01, note(3), pause(8), note(4), pause(2), test::kEnd};
    const Bytes module = test::makeModule({kShortPattern, second, kShortPattern}, {{0, 1, 2}});
    const auto size = static_cast<std::int64_t>(module.size());
    struct Case {
        const char* what;
        std::int64_t kept;                // bytes of the module the file holds
        std::vector<std::size_t> missing; // the patterns not all there
    };
    const Case cases[] = {
        {"whole", size, {}},
        {"the last pattern cut", size - 2, {2}},
        {"the last pattern gone", size - 5, {2}},
        {"the last two cut", 0x300 + 5 + 3, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file's header tells the bytes it holds: it was archived so.
        const Bytes file =
            test::loadFile(test::kModuleAt, Bytes(module.begin(), module.begin() + c.kept));
        const auto m = recogniseCmcModule(file, ImageOffset(6), mapAddresses(file));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->address.value, test::kModuleAt);
        EXPECT_EQ(m->length, c.kept);
        std::vector<std::size_t> missing;
        for (std::size_t k = 0; k < m->incomplete.size(); ++k)
            if (m->incomplete[k])
                missing.push_back(k);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(m->complete(), c.missing.empty());
    }
}

// A module in memory whose bytes are all there is complete.
TEST(IncompleteTune, AModuleInMemoryIsCompleteWhereItsBytesAreThere) {
    const Bytes module = test::makeModule({kShortPattern, kShortPattern}, {{0, 1}});
    const Bytes memory = test::memoryWith({{test::kModuleAt, module}});
    const auto m = recogniseCmcModule(memory, test::kModuleAt);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->complete());
}

} // namespace
} // namespace zebrin
