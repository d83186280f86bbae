// SEARCH of a large image through the window: the search of the whole image for modules without
// a signature handles events on the way, so the window repaints, and a close asked for during it
// ends the search there and closes the window.
#include "ModuleMaker.h"
#include "WindowFixture.h"

#include <QTimer>

namespace zebrin::test {
namespace {

using LargeSearch = WindowTest;

constexpr std::size_t kSize = std::size_t{24} << 20;
// Where the image holds a module found by its structure alone, past the first pause.
constexpr std::size_t kModuleAt = std::size_t{20} << 20;

std::vector<std::uint8_t> imageWithAModule() {
    std::vector<std::uint8_t> image = patternBytes(kSize, 8);
    const std::vector<std::uint8_t> module =
        makeModule({kShortPattern, {0x01, note(3), pause(8), note(4), pause(2), kEnd}},
                   {{0, 1}, {1, 0}}, kModuleAt & 0xFFFF, {.text = Text::Zeros});
    std::copy(module.begin(), module.end(), image.begin() + kModuleAt);
    return image;
}

TEST_F(LargeSearch, TheWindowHandlesEventsWhileItSearches) {
    loadImageBytes(imageWithAModule());
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    // Ticks during the search; one that finds the list not yet replaced ran inside the search
    // itself.
    int ticksWhileSearching = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ticksWhileSearching += form->isSearching() && form->List1->count() == 0;
    });
    tick.start();
    click(form->B_sear);
    tick.stop();

    EXPECT_GT(ticksWhileSearching, 0);
    EXPECT_FALSE(form->isSearching());
    EXPECT_EQ(entries(), QStringList{QString::number(kModuleAt)});
    EXPECT_TRUE(form->isVisible());
}

// A close asked for during the search is honoured where it next handles events: the list is
// not replaced, though a whole search lists the module, and the window closes.
TEST_F(LargeSearch, ACloseDuringASearchEndsItAndClosesTheWindow) {
    loadImageBytes(imageWithAModule());
    ASSERT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
    bool searchingWhenAsked = false;
    QTimer::singleShot(0, form.get(), [&] {
        searchingWhenAsked = form->isSearching();
        form->close();
    });
    click(form->B_sear);

    EXPECT_TRUE(searchingWhenAsked);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isSearching());
    EXPECT_TRUE(entries().isEmpty()) << "the list was replaced: the search ran to its end";
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join(" | ").toStdString();
}

} // namespace
} // namespace zebrin::test
