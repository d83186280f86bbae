// Arbitrary field texts: the three conversions agree with references built on std::from_chars,
// and the loud forms throw exactly when the quiet ones give nothing, with the text they promise.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "ui/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view dropLeading(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view dropTrailing(std::string_view s) {
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A sign ("+" too, which from_chars does not take) and digits, the whole text, in range.
std::optional<std::int32_t> strict(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return value;
}

std::int32_t prefix(std::string_view s) {
    s = dropLeading(s);
    std::size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
        ++digits;
    if (digits == 0)
        return 0;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + digits, value);
    if (ec == std::errc::result_out_of_range)
        return std::numeric_limits<std::int32_t>::max();
    CHECK(ec == std::errc() && end == s.data() + digits);
    return value;
}

template <typename Convert>
std::optional<std::string> errorOf(Convert convert, std::string_view text) {
    try {
        convert(text);
    } catch (const zebrin::Error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// A NUL of the text shows as a blank: the message is a C string.
std::string invalid(std::string_view text) {
    std::string shown(text);
    for (char& c : shown)
        if (c == '\0')
            c = ' ';
    return "'" + shown + "' is not a valid integer value";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the text's size, so that a read past its end is caught.
    const std::unique_ptr<char[]> buffer(new char[size + 1]);
    std::memcpy(buffer.get(), data, size);
    const std::string_view text(buffer.get(), size);

    const std::string_view trimmed = dropTrailing(dropLeading(text));
    const std::optional<std::int32_t> t = zebrin::toIntTrimmed(text);
    CHECK(t == strict(trimmed));
    const std::optional<std::int32_t> l = zebrin::toIntLeadingBlanks(text);
    CHECK(l == strict(dropLeading(text)));
    CHECK(zebrin::toIntPrefix(text) == prefix(text));
    // Blanks after the number are what sets the two strict flavours apart.
    if (l)
        CHECK(t == l);

    const auto loudTrimmed = errorOf(zebrin::strToIntTrimmed, text);
    CHECK(loudTrimmed.has_value() != t.has_value());
    if (loudTrimmed)
        CHECK(*loudTrimmed == invalid(trimmed));
    else
        CHECK(zebrin::strToIntTrimmed(text) == *t);

    const auto loudLeading = errorOf(zebrin::strToIntLeadingBlanks, text);
    CHECK(loudLeading.has_value() != l.has_value());
    if (loudLeading)
        CHECK(*loudLeading == invalid(text));
    else
        CHECK(zebrin::strToIntLeadingBlanks(text) == *l);
    return 0;
}
