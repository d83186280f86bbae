// The rows zebrin-scan prints, one per signature: aligned columns for a terminal, tab-separated
// for a program, or one JSON document.
#pragma once

#include "scan/Scan.h"

#include <ostream>
#include <string>
#include <vector>

namespace zebrin::scan {

struct FileRows {
    std::string file;                // as given on the command line, or found below a folder given
    const ImageScan* scan = nullptr; // null when the file could not be read
};

enum class Format { Columns, Tabs, Json };

void printReport(std::ostream& out, const std::vector<FileRows>& files, Format format);

// "offset", "header" or "patterns".
[[nodiscard]] const char* addressFromName(CmcModule::AddressFrom from);

} // namespace zebrin::scan
