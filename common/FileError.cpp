#include "common/FileError.h"

#include <cerrno>

namespace zebrin {

std::string fileErrorText(std::error_code ec) {
    using std::errc;
    if (ec == errc::no_such_file_or_directory)
        return "File not found";
    if (ec == errc::not_a_directory || ec == errc::filename_too_long ||
        ec == errc::invalid_argument || ec == errc::illegal_byte_sequence)
        return "Invalid filename";
    if (ec == errc::too_many_files_open || ec == errc::too_many_files_open_in_system)
        return "Too many open files";
    // A directory opened as a file is refused the way the Atari tools' home platform refuses it;
    // so is a socket, which open() answers with "no such device or address".
    if (ec == errc::permission_denied || ec == errc::operation_not_permitted ||
        ec == errc::is_a_directory || ec == errc::read_only_file_system ||
        ec == errc::text_file_busy || ec == errc::no_such_device_or_address)
        return "File access denied";
#ifdef EDQUOT
    if (ec.default_error_condition() == std::error_condition(EDQUOT, std::generic_category()))
        return "Disk full";
#endif
    if (ec == errc::no_space_on_device || ec == errc::file_too_large)
        return "Disk full";
    return "I/O error " + std::to_string(ec.value());
}

Error lastFileError() {
    const int code = errno;
    return fileError(std::error_code(code, std::generic_category()));
}

} // namespace zebrin
