#include "scan/Scan.h"

#include "common/HugePages.h"
#include "image/ViewText.h"
#include "scan/MappedImage.h"
#include "search/SignatureSearch.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

namespace zebrin::scan {

namespace {

// Below this an image is scanned on one thread: starting more costs more than it saves.
constexpr std::size_t kParallelFrom = std::size_t{32} << 20;

// Runs `part(k)` for k in [0, parts) on threads of their own.
template <class Part> void onThreads(unsigned parts, const Part& part) {
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < parts; ++k)
        threads.emplace_back(part, k);
    part(0u);
    for (std::thread& t : threads)
        t.join();
}

// The CMC 2.0 positions of the "cmc " signatures in `text`, in order, found in stretches on
// `parts` threads. The search's matcher is at its start after any character but 'c' and 'm'
// (the only ones a partial "cmc " ends in), so the text is cut only after such a character,
// where searching the stretches apart finds exactly what searching it whole finds.
std::vector<std::int64_t> signaturePositions(std::string_view text, unsigned parts) {
    std::vector<std::size_t> cuts{0};
    for (unsigned k = 1; k < parts; ++k) {
        std::size_t cut = std::max(cuts.back(), text.size() / parts * k);
        while (cut < text.size() && cut > 0 && (text[cut - 1] == 'c' || text[cut - 1] == 'm'))
            ++cut;
        cuts.push_back(cut);
    }
    cuts.push_back(text.size());
    std::vector<std::vector<std::int64_t>> found(parts);
    onThreads(parts, [&](unsigned k) {
        const std::string_view stretch = text.substr(cuts[k], cuts[k + 1] - cuts[k]);
        const PositionStore positions = tunePositions(stretch, TuneFormat::Cmc20, {});
        found[k].reserve(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            found[k].push_back(static_cast<std::int64_t>(cuts[k]) + positions[i]);
    });
    std::vector<std::int64_t> all;
    for (const auto& part : found)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

ImageScan scanImage(std::span<const std::uint8_t> image, bool keepModules, unsigned threads) {
    ImageScan scan;
    scan.imageSize = image.size();
    const unsigned parts = image.size() >= kParallelFrom ? std::max(1u, threads) : 1u;

    // Not cleared first: every byte is written, by the threads that first touch its pages.
    const std::unique_ptr<char[]> viewBuffer(new char[image.size()]);
    adviseHugePages(viewBuffer.get(), image.size());
    const std::span<char> viewText(viewBuffer.get(), image.size());
    onThreads(parts, [&](unsigned k) {
        const std::size_t from = image.size() / parts * k;
        const std::size_t to = k + 1 == parts ? image.size() : image.size() / parts * (k + 1);
        buildViewText(image.subspan(from, to - from),
                      std::span<char>(viewText.data() + from, to - from));
    });
    const std::vector<std::int64_t> positions =
        signaturePositions(std::string_view(viewText.data(), viewText.size()), parts);

    scan.signatures.reserve(positions.size());
    for (const std::int64_t position : positions) {
        Signature& found = scan.signatures.emplace_back();
        found.position = position;
        found.module = recogniseCmcModule(image, position);
        if (keepModules && found.module) {
            const auto from = image.begin() + found.module->first;
            found.moduleBytes.assign(from, from + found.module->length);
        }
    }
    return scan;
}

ImageScan scanFile(const std::filesystem::path& path, HeaderRule header, bool keepModules,
                   unsigned threads) {
    const MappedImage image(path, header);
    return scanImage(image.bytes(), keepModules, threads);
}

} // namespace zebrin::scan
