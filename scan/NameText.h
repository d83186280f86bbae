// File names as zebrin-scan shows them: in rows with what would break a row or a terminal
// escaped (as `ls -b` does), with their width on a terminal, and in JSON losslessly.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace zebrin::scan {

// `name` with backslashes, control characters and bytes that are no UTF-8 written as C escapes
// ("\t", "\n", "\033", "\\"); every other character as it is.
[[nodiscard]] std::string escapedName(std::string_view name);

// A message line on standard error, "zebrin-scan: NAME: TEXT": the text escaped as the name is,
// since it may carry names from inside the file (an archive's members, libarchive's reasons).
void sayAbout(std::ostream& log, std::string_view name, std::string_view text);

// The columns a terminal gives the UTF-8 text `text`, characters wide (East Asian, say) as two.
[[nodiscard]] std::size_t displayWidth(std::string_view text);

[[nodiscard]] bool isUtf8(std::string_view text);

// The name as a JSON string, or as {"bytes": "<base64>"} when it is no UTF-8 text.
[[nodiscard]] nlohmann::json jsonName(std::string_view name);

[[nodiscard]] std::string base64(std::string_view bytes);

} // namespace zebrin::scan
