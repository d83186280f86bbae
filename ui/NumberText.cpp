// The conversions of field texts to integers. Plain C++ with no Qt, so the window's handlers
// stay thin and every rule here is tested without a widget.
#include "ui/NumberText.h"

#include "common/Error.h"

#include <algorithm>
#include <limits>
#include <string>

namespace zebrin {

namespace {

// Blanks and control characters count alike: a field text may carry either around a number.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    return text.substr(begin);
}

std::string_view trimmed(std::string_view text) {
    text = withoutLeadingBlanks(text);
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// An optional sign and one or more digits, nothing else, within the signed 32-bit range.
std::optional<std::int32_t> strictDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // The negative range reaches one further than the positive one.
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + negative;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// The text for the error: what() ends at the first NUL, which would cut the message short.
std::string shownInError(std::string_view text) {
    std::string shown(text);
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    return shown;
}

} // namespace

std::optional<std::int32_t> toIntTrimmed(std::string_view text) {
    return strictDecimal(trimmed(text));
}

std::optional<std::int32_t> toIntLeadingBlanks(std::string_view text) {
    return strictDecimal(withoutLeadingBlanks(text));
}

std::int32_t toIntPrefix(std::string_view text) {
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : withoutLeadingBlanks(text)) {
        if (!isDigit(c))
            break;
        value = std::min(largest, value * 10 + (c - '0'));
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t strToIntTrimmed(std::string_view text) {
    const std::string_view number = trimmed(text);
    if (const auto value = strictDecimal(number))
        return *value;
    throw invalidIntegerError(shownInError(number));
}

std::int32_t strToIntLeadingBlanks(std::string_view text) {
    if (const auto value = toIntLeadingBlanks(text))
        return *value;
    throw invalidIntegerError(shownInError(text));
}

} // namespace zebrin
