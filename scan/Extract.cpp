#include "scan/Extract.h"

#include "common/Error.h"
#include "export/BinaryLoad.h"
#include "selection/HexCaption.h"

#include <algorithm>

namespace zebrin::scan {

std::filesystem::path Extractor::nameFor(const std::filesystem::path& image, const ImageScan& scan,
                                         const Signature& tune) {
    const std::uint16_t address = tune.module->address;
    const bool shared =
        std::count_if(scan.signatures.begin(), scan.signatures.end(), [&](const Signature& s) {
            return s.module && s.module->address == address;
        }) > 1;
    std::filesystem::path base = image.stem();
    base += '-' + hexCaption(address);
    if (shared)
        base += '-' + std::to_string(tune.position);
    std::filesystem::path name = base;
    name += ".cmc";
    for (int n = 2; taken_.count(name) != 0; ++n) {
        name = base;
        name += '-' + std::to_string(n);
        name += ".cmc";
    }
    taken_.insert(name);
    return folder_ / name;
}

bool Extractor::extract(const std::filesystem::path& image, const ImageScan& scan,
                        std::ostream& log) {
    bool allWritten = true;
    for (const Signature& tune : scan.signatures) {
        if (!tune.module)
            continue;
        const std::filesystem::path target = nameFor(image, scan, tune);
        std::error_code ec;
        if (!replace_ && std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
            log << "zebrin-scan: " << target.string()
                << ": exists, not replaced (--force replaces it)\n";
            continue;
        }
        try {
            writeFileAtomically(target, binaryLoadSegment(tune.moduleBytes, tune.module->address),
                                replace_ ? Existing::Replace : Existing::Keep);
            log << "wrote " << target.string() << '\n';
        } catch (const Error& e) {
            log << "zebrin-scan: " << target.string() << ": " << e.what() << '\n';
            allWritten = false;
        }
    }
    return allWritten;
}

} // namespace zebrin::scan
