// A whole run over many inputs: files read and searched on several jobs at once, each holding its
// memory from one budget, and reported in the order given as soon as each is done, so that no
// more than the files in work are ever held.
#pragma once

#include "scan/Extract.h"
#include "scan/ImageFile.h"
#include "scan/Inputs.h"
#include "scan/Report.h"
#include "tune/CmcReplayRoutine.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>

namespace zebrin::scan {

struct RunOptions {
    std::optional<ImageKind> kind; // the kind asked for; none: the kind the content shows
    Format format = Format::Tabs;
    bool quiet = false;
    unsigned jobs = 1;
    std::uint64_t memory = 0;       // the budget of all jobs together
    bool progress = false;          // a line on standard error while it runs
    Extractor* extractor = nullptr; // where the tunes go, if anywhere
    // With SAP files: the routine for the tunes of images that hold none of their own.
    const ReplayRoutineFile* player = nullptr;
    // The scanlines between play calls where the file tells none (it is no SAP file).
    std::optional<int> fastplay;
};

struct RunTotals {
    std::size_t files = 0;
    std::size_t tunes = 0;
    std::size_t replayRoutines = 0;  // signatures without a module inside a replay routine
    std::size_t otherSignatures = 0; // the other signatures without a module
    std::size_t notRead = 0;
    bool extractionFailed = false;
};

// Scans every input, writing its rows to `report` and its messages to `log`.
[[nodiscard]] RunTotals scanInputs(const std::vector<Input>& inputs, const RunOptions& options,
                                   Report& report, std::ostream& log);

} // namespace zebrin::scan
