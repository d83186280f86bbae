/*
 * Writes each tune of a list to a file of its own in one folder and returns an outcome for each,
 * in the list's order. For every tune, extract first settles whether it becomes a SAP file or a
 * plain tune file, then takes an unused name from nameFor, then writes. The names given out are
 * kept in the Extractor, so later calls on the same object avoid them too.
 */
#include "scan/Extract.h"

#include "common/Error.h"
#include "common/FileError.h"
#include "export/AtomicFile.h"
#include "export/TuneFiles.h"
#include "scan/NameText.h"

#include <map>

namespace zebrin::scan {

namespace fs = std::filesystem;

std::string scanStem(const fs::path& image) {
    return image == "-" ? "stdin" : tuneStem(image);
}

Extractor::Extractor(fs::path folder, bool replace, bool sap)
    : folder_(std::move(folder)), replace_(replace), sap_(sap) {
    std::error_code ec;
    // A path that exists but is no folder gets its own message here; one that does not exist yet
    // goes on to be created.
    if (fs::exists(fs::status(folder_, ec)) && !fs::is_directory(fs::status(folder_, ec)))
        throw Error("Not a folder");
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_))
        throw fileError(ec ? ec : std::make_error_code(std::errc::not_a_directory));
}

fs::path Extractor::nameFor(const std::string& stem, AtariAddress address,
                            std::optional<std::int64_t> position, const std::string& extension) {
    const std::string tail = position ? '-' + std::to_string(*position) : std::string();
    // Only names given out before are avoided, not files on disk, which the write deals with. If a
    // name with tail "-120" is taken, the next tries end in "-120-2" and "-120-3".
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? "" : '-' + std::to_string(n);
        const std::string name = tuneFileName(stem, address, tail + number, extension);
        if (taken_.insert(name).second)
            return folder_ / name;
    }
}

namespace {

// The SAP file of a tune, or why there is none.
struct SapOrReason {
    std::vector<std::uint8_t> sap; // empty when there is none
    std::string reason;
};

SapOrReason sapFileFor(const ListedTune& tune) {
    if (!tune.player)
        return {{}, "No CMC replay routine lies in the image to play it (--player FILE gives one)"};
    try {
        return {tuneSapFile(tune), {}};
    } catch (const Error& e) {
        // The error becomes the reason, so that extract can fall back to the plain tune file.
        return {{}, e.what()};
    }
}

} // namespace

std::vector<Extractor::Result> Extractor::extract(const std::string& stem,
                                                  const std::vector<ListedTune>& tunes,
                                                  const std::vector<std::int64_t>& positions,
                                                  std::ostream& log, bool quiet) {
    // Counted before any name is made, so that when two tunes share an address the first gets its
    // position in the name as well as the second.
    std::map<AtariAddress, int> perAddress;
    for (const ListedTune& t : tunes)
        ++perAddress[t.module->address];
    std::vector<Result> results;
    for (std::size_t k = 0; k < tunes.size(); ++k) {
        const CmcModule& m = *tunes[k].module;
        // Parallel to tunes: positions must have an entry for each of them.
        const std::int64_t position = positions[k];
        SapOrReason sap;
        if (sap_)
            sap = sapFileFor(tunes[k]);
        const bool asSap = !sap.sap.empty();
        Result result;
        // The name comes after the choice of form, since the extension depends on it.
        result.file = nameFor(stem, m.address,
                              perAddress[m.address] > 1 ? std::optional(position) : std::nullopt,
                              asSap ? ".sap" : std::string(variantExtension(tunes[k].variant)));
        const std::string shown = escapedName(result.file.string());
        if (sap_ && !asSap && !quiet)
            sayAbout(log, result.file.string(), "a tune file, not SAP: " + sap.reason);
        // tuneFile is called inside the try, so an Error while building the bytes also fails this
        // tune alone and the loop goes on.
        try {
            writeFileAtomically(result.file, asSap ? sap.sap : tuneFile(tunes[k]),
                                replace_ ? Existing::Replace : Existing::Keep, Links::Replace);
            result.outcome = Outcome::Written;
            if (!quiet)
                log << "wrote " << shown << '\n';
        } catch (const FileExistsError&) {
            result.outcome = Outcome::Kept;
            if (!quiet)
                sayAbout(log, result.file.string(), "exists, not replaced (--force replaces it)");
        } catch (const Error& e) {
            result.outcome = Outcome::Failed;
            // Said even when quiet, unlike the other messages.
            sayAbout(log, result.file.string(), e.what());
        }
        results.push_back(std::move(result));
    }
    return results;
}

} // namespace zebrin::scan
