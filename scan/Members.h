// zebrin-scan --members: what each input holds, as an archiver lists an archive: one line a
// member with its size, its container's kind, whether it was deleted, and its name as the rows
// name it; a file that is no container is listed as itself.
#pragma once

#include "scan/Inputs.h"

#include <ostream>
#include <vector>

namespace zebrin::scan {

// Writes the lines to `out` (tab-separated), each input's faults and read errors to `log`. The
// exit status: 0, or 2 when an input could not be read.
[[nodiscard]] int listMembers(const std::vector<Input>& inputs, std::ostream& out,
                              std::ostream& log);

} // namespace zebrin::scan
