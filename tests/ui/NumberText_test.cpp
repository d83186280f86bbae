// The three conversions of field texts, quiet and loud.
#include "ui/NumberText.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zebrin {
namespace {

using Quiet = std::optional<std::int32_t>;

// One text and what each of the three quiet conversions makes of it; an empty optional means the
// text is refused.
struct QuietCase {
    std::string text;
    Quiet trimmed;
    Quiet leadingBlanks;
    // Not optional, as this conversion refuses nothing: it skips leading blanks, reads digits up
    // to the first other character and gives 0 if there are none. A sign is no digit, so "-12"
    // gives 0 while "3 5" gives 3. Too large a number stops at 2147483647.
    std::int32_t prefix;
};

TEST(NumberText, QuietConversionsTable) {
    // Blanks here are the space and the control characters below it, NUL included. Byte 0xA0 is
    // negative in a signed char, so a plain signed comparison with the space would wrongly take it
    // for one. The text holding a NUL is built with an explicit length, since it would otherwise
    // end at the NUL.
    const QuietCase cases[] = {
        {"35", 35, 35, 35},
        {"  35", 35, 35, 35},
        {"35  ", 35, std::nullopt, 35},
        {"\t\r\n35\x01", 35, std::nullopt, 35},
        {std::string("\x1f") + "42", 42, 42, 42},
        {"00042", 42, 42, 42},
        {"", std::nullopt, std::nullopt, 0},
        {"     ", std::nullopt, std::nullopt, 0},
        {"3 5", std::nullopt, std::nullopt, 3},
        {"  7x", std::nullopt, std::nullopt, 7},
        {"x7", std::nullopt, std::nullopt, 0},
        {"+12", 12, 12, 0},
        {"-12", -12, -12, 0},
        {" -12", -12, -12, 0},
        {"+", std::nullopt, std::nullopt, 0},
        {"-", std::nullopt, std::nullopt, 0},
        {"--1", std::nullopt, std::nullopt, 0},
        {"+-1", std::nullopt, std::nullopt, 0},
        {"- 1", std::nullopt, std::nullopt, 0},
        {"1-", std::nullopt, std::nullopt, 1},
        {"$FF", std::nullopt, std::nullopt, 0},
        {"0x10", std::nullopt, std::nullopt, 0},
        {"1e3", std::nullopt, std::nullopt, 1},
        {"2147483647", 2147483647, 2147483647, 2147483647},
        {"2147483648", std::nullopt, std::nullopt, 2147483647},
        {"-2147483648", INT32_MIN, INT32_MIN, 0},
        {"-2147483649", std::nullopt, std::nullopt, 0},
        {"00000000000000000000123", 123, 123, 123},
        {"99999999999999999999999", std::nullopt, std::nullopt, 2147483647},
        {std::string("12\0", 3), 12, std::nullopt, 12},
        {std::string("\xa0") + "5", std::nullopt, std::nullopt, 0}, // no-break space is no blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        EXPECT_EQ(toIntTrimmed(c.text), c.trimmed);
        EXPECT_EQ(toIntLeadingBlanks(c.text), c.leadingBlanks);
        EXPECT_EQ(toIntPrefix(c.text), c.prefix);
    }
}

// One text for a conversion that throws: either the value it returns or the exact message.
struct LoudCase {
    std::string text;
    std::optional<std::int32_t> value;
    std::string error; // what() when value is empty
};

// Gives the message as text, so that a conversion that fails to throw shows up as "no error"
// against the expected message. Exceptions of other types pass through and fail the test.
std::string errorOf(std::int32_t (*convert)(std::string_view), const std::string& text) {
    try {
        convert(text);
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// Both loud conversions share this signature, so one loop serves their two tables.
void expectLoud(std::int32_t (*convert)(std::string_view), const std::vector<LoudCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        if (c.value)
            EXPECT_EQ(convert(c.text), *c.value);
        else
            EXPECT_EQ(errorOf(convert, c.text), c.error);
    }
}

// Only the outer blanks go from the quoted text: "  35 x " is reported as '35 x', its inner space
// kept.
TEST(NumberText, StrToIntTrimmedReportsTheTrimmedText) {
    const std::vector<LoudCase> cases = {
        {" 3500 ", 3500, ""},
        {"-7", -7, ""},
        {"  35 x ", std::nullopt, "'35 x' is not a valid integer value"},
        {"    ", std::nullopt, "'' is not a valid integer value"},
        {"\t9999999999\n", std::nullopt, "'9999999999' is not a valid integer value"},
        // what() is a C string: a NUL must not cut the message short.
        {std::string("1\0x", 3), std::nullopt, "'1 x' is not a valid integer value"},
    };
    expectLoud(strToIntTrimmed, cases);
}

// Trailing blanks are an error here, and the message quotes the text with its blanks, so "
// 2147483648" keeps its leading space. Only a NUL is replaced, by a space; the control character
// \x02 before it stays.
TEST(NumberText, StrToIntLeadingBlanksReportsTheTextAsItStands) {
    const std::vector<LoudCase> cases = {
        {"  35", 35, ""},
        {"+1", 1, ""},
        {"35  ", std::nullopt, "'35  ' is not a valid integer value"},
        {"", std::nullopt, "'' is not a valid integer value"},
        {"  ", std::nullopt, "'  ' is not a valid integer value"},
        {" 2147483648", std::nullopt, "' 2147483648' is not a valid integer value"},
        {std::string("\x02\0", 2), std::nullopt, "'\x02 ' is not a valid integer value"},
    };
    expectLoud(strToIntLeadingBlanks, cases);
}

} // namespace
} // namespace zebrin
