// One input read and searched: a plain file as one part, a disk image, cartridge or archive as
// the files it holds, each part with its own map, signatures, tunes and the replay routines its
// tunes and rows need.
#pragma once

#include "containers/Container.h"
#include "scan/ImageFile.h"
#include "scan/MemoryBudget.h"
#include "scan/Scan.h"
#include "tune/CmcReplayRoutine.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zebrin::scan {

struct ScannedPart {
    const Member* member = nullptr; // none for a plain file
    std::span<const std::uint8_t> image;
    AddressMap map;
    std::vector<Offset> signatures;
    std::vector<FoundTune> tunes;
    std::vector<CmcModule> byStructure; // the modules without a signature of their own
    // Those near the signatures without a module, for their rows; all of them where the part
    // holds tunes, whose routine tells what they are and plays their SAP files.
    std::vector<CmcReplayRoutine> routines;
    ImageOffset joined; // where the window shows the part's first byte, for a container's parts
};

struct ScannedFile {
    ImageFile file;
    std::optional<Unpacked> unpacked; // the file was a container
    std::vector<ScannedPart> parts;
};

struct FileScanSettings {
    std::optional<ImageKind> kind; // asked for: the file is taken as that kind, not unpacked
    Reading reading = Reading::Unpacked;
    bool routinesForRows = true; // rows name the routine a signature without a tune lies in
};

// The members of `image`, as unpackContainer gives them, held beside what the job holds already
// (the file) from its share of the memory: asked for before their bytes are made, at every level.
[[nodiscard]] std::optional<Unpacked> unpackHeld(std::span<const std::uint8_t> image,
                                                 MemoryBudget::Lease& lease);

// Throws Error as readImageFile does, and for a container that cannot be taken apart.
[[nodiscard]] ScannedFile scanFile(const std::filesystem::path& path,
                                   const FileScanSettings& settings, unsigned threads,
                                   MemoryBudget::Lease& lease);

} // namespace zebrin::scan
