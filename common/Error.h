// The one error type of the tool: what() is exactly the text the user sees in the message box.
#pragma once

#include <stdexcept>
#include <string>

namespace zebrin {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// "'%s' is not a valid integer value", the error of a failed loud conversion.
inline Error invalidIntegerError(const std::string& text) {
    return Error("'" + text + "' is not a valid integer value");
}

} // namespace zebrin
