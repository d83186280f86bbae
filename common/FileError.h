// File errors as the user reads them, made from the operating system's error code in one place.
#pragma once

#include "common/Error.h"

#include <string>
#include <system_error>

namespace zebrin {

inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";
// A pipe, a device or a socket named as an image: none has a size to read up to.
inline constexpr const char* kNotRegularFile = "Not a regular file";

// "File not found", "Invalid filename", "Too many open files", "File access denied",
// "Disk full", otherwise "I/O error N" with the system's code.
std::string fileErrorText(std::error_code ec);

inline Error fileError(std::error_code ec) {
    return Error(fileErrorText(ec));
}

// The error of the C library's last failed call (errno).
Error lastFileError();

inline Error notRegularFile() {
    return Error(kNotRegularFile);
}

} // namespace zebrin
