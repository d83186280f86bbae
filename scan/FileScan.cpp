#include "scan/FileScan.h"

#include "containers/JoinedImage.h"
#include "scan/ReplayRoutines.h"

namespace zebrin::scan {

namespace {

void recognise(ScannedPart& part, const FileScanSettings& settings, unsigned threads) {
    part.tunes = recogniseTunes(part.image, part.signatures, part.map, threads);
    part.byStructure = findModulesByStructure(part.image, part.map, threads);
    // The image's first routine plays its tunes, and so tells what they are (CMR, CM3, ...), as in
    // the window: every routine of a part with tunes.
    if (!part.tunes.empty() || !part.byStructure.empty())
        part.routines = findCmcReplayRoutines(part.image);
    else if (settings.routinesForRows && part.signatures.size() != part.tunes.size())
        part.routines =
            routinesAround(part.image, signaturesWithoutTunes(part.signatures, part.tunes));
}

} // namespace

std::optional<Unpacked> unpackHeld(std::span<const std::uint8_t> image,
                                   MemoryBudget::Lease& lease) {
    const std::uint64_t fileBytes = lease.held();
    ContainerLimits limits;
    limits.hold = [&](std::uint64_t members) { lease.hold(fileBytes + members); };
    return unpackContainer(image, limits);
}

ScannedFile scanFile(const std::filesystem::path& path, const FileScanSettings& settings,
                     unsigned threads, MemoryBudget::Lease& lease) {
    ScannedFile s;
    s.file = readImageFile(path, settings.reading, threads, lease);
    // A kind asked for, or the file as it lies, is taken as it is.
    if (!settings.kind && settings.reading != Reading::Raw) {
        s.unpacked = unpackHeld(s.file.image, lease);
    }
    // A container that gives nothing is scanned as the file it is, its notes told all the same.
    if (!s.unpacked || s.unpacked->members.empty()) {
        if (!s.file.searched) // it looked like a container, and is none
            s.file.signatures = findSignatures(s.file.image, threads);
        ScannedPart& whole = s.parts.emplace_back();
        whole.image = s.file.image;
        whole.map = mapImage(s.file.image, settings.kind);
        whole.signatures = std::move(s.file.signatures);
        recognise(whole, settings, threads);
        return s;
    }
    const std::vector<ImagePart> layout = memberParts(*s.unpacked);
    for (std::size_t k = 0; k < s.unpacked->members.size(); ++k) {
        const Member& m = s.unpacked->members[k];
        ScannedPart& part = s.parts.emplace_back();
        part.member = &m;
        part.image = m.bytes;
        part.map = layout[k].map;
        part.joined = layout[k].offset;
        part.signatures = findSignatures(part.image, threads);
        recognise(part, settings, threads);
    }
    return s;
}

} // namespace zebrin::scan
