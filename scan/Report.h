// The rows zebrin-scan prints, one per signature, written as each file is done: aligned columns
// under a line of headings for a terminal, bare tab-separated rows for a program, or one JSON
// document.
#pragma once

#include "containers/Container.h"
#include "image/AddressMap.h"
#include "scan/ReportOutput.h"
#include "tune/ListedTune.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zebrin::scan {

enum class Format { Columns, Tabs, Json };

struct FileFacts {
    FileFacts(const std::string& name, ImageKind kind, bool compressed);
    // A file `member` of the container `name`.
    FileFacts(const std::string& name, ImageKind kind, bool compressed, const Member& member);

    std::string name;                // as given on the command line, or found below a folder given
    ImageKind kind = ImageKind::Raw; // the kind its address map was made for
    bool compressed = false;         // unpacked from gzip
    const Member* member = nullptr;  // the file of a container the rows are of
    std::string shown;               // the name escaped for rows, made once for all of them
    std::size_t shownWidth = 0;
};

struct Row {
    // The signature's entry, at the module's first byte in the file (unpacked): its module, or the
    // replay routine whose text the signature is.
    const ListedTune* tune = nullptr;
    std::optional<ListPosition> position; // the entry the window lists for it, if any
    std::optional<std::string> extracted; // the file the tune was written to
};

class Report {
public:
    // `fileWidth`: the display width of the widest file name shown, for the columns.
    Report(ReportOutput& out, Format format, std::size_t fileWidth);

    void begin();
    void row(const FileFacts& file, const Row& row);
    void end();
    // Writes out what is held, so that a message that follows comes after it.
    void flush() { out_.flush(); }

private:
    ReportOutput& out_;
    Format format_;
    std::size_t fileWidth_;
    bool first_ = true;
};

// "offset", "header" or "patterns".
[[nodiscard]] const char* addressFromName(CmcModule::AddressFrom from);

} // namespace zebrin::scan
