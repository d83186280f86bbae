#include "scan/Extract.h"

#include "common/Error.h"
#include "common/FileError.h"
#include "export/AtomicFile.h"
#include "export/BinaryLoad.h"
#include "scan/NameText.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace zebrin::scan {

namespace fs = std::filesystem;

namespace {

bool endsWithGz(const std::string& name) {
    if (name.size() < 3)
        return false;
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".gz";
}

// `text` cut to at most `bytes` bytes, not inside a UTF-8 sequence.
std::string cutTo(std::string text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t at = bytes;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    text.resize(at);
    return text;
}

} // namespace

std::string tuneStem(const fs::path& image) {
    if (image == "-")
        return "stdin";
    std::string name = image.filename().string();
    if (endsWithGz(name))
        name.resize(name.size() - 3);
    const std::string stem = fs::path(name).stem().string();
    return stem.empty() ? "image" : stem;
}

Extractor::Extractor(fs::path folder, bool replace, bool sap)
    : folder_(std::move(folder)), replace_(replace), sap_(sap) {
    std::error_code ec;
    if (fs::exists(fs::status(folder_, ec)) && !fs::is_directory(fs::status(folder_, ec)))
        throw Error("Not a folder");
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_))
        throw fileError(ec ? ec : std::make_error_code(std::errc::not_a_directory));
}

fs::path Extractor::nameFor(const std::string& stem, std::uint16_t address,
                            std::optional<std::int64_t> position, const std::string& extension) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "-%04X", address);
    std::string tail = hex;
    if (position)
        tail += '-' + std::to_string(*position);
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? "" : '-' + std::to_string(n);
        const std::string ending = tail + number + extension;
        const std::string name = cutTo(stem, kMaxNameBytes - ending.size()) + ending;
        if (taken_.insert(name).second)
            return folder_ / name;
    }
}

std::vector<Extractor::Result>
Extractor::extract(const fs::path& image, std::span<const std::uint8_t> bytes,
                   const std::vector<FoundTune>& tunes, const std::vector<std::int64_t>& positions,
                   const std::optional<RoutineIn>& routine, std::ostream& log, bool quiet) {
    std::map<std::uint16_t, int> perAddress;
    for (const FoundTune& t : tunes)
        ++perAddress[t.module.address];
    const std::string stem = tuneStem(image);
    std::vector<Result> results;
    for (std::size_t k = 0; k < tunes.size(); ++k) {
        const CmcModule& m = tunes[k].module;
        const std::int64_t position = positions[k];
        SapOrReason sap;
        if (sap_)
            sap = sapFileFor(bytes, m, routine);
        const bool asSap = !sap.sap.empty();
        Result result;
        result.file = nameFor(stem, m.address,
                              perAddress[m.address] > 1 ? std::optional(position) : std::nullopt,
                              asSap ? ".sap" : ".cmc");
        const std::string shown = escapedName(result.file.string());
        if (sap_ && !asSap && !quiet)
            log << "zebrin-scan: " << shown << ": a tune file, not SAP: " << sap.reason << '\n';
        try {
            const auto data = bytes.subspan(static_cast<std::size_t>(m.first),
                                            static_cast<std::size_t>(m.length));
            writeFileAtomically(result.file, asSap ? sap.sap : binaryLoadSegment(data, m.address),
                                replace_ ? Existing::Replace : Existing::Keep, Links::Replace);
            result.outcome = Outcome::Written;
            if (!quiet)
                log << "wrote " << shown << '\n';
        } catch (const FileExistsError&) {
            result.outcome = Outcome::Kept;
            if (!quiet)
                log << "zebrin-scan: " << shown << ": exists, not replaced (--force replaces it)\n";
        } catch (const Error& e) {
            result.outcome = Outcome::Failed;
            log << "zebrin-scan: " << shown << ": " << e.what() << '\n';
        }
        results.push_back(std::move(result));
    }
    return results;
}

} // namespace zebrin::scan
