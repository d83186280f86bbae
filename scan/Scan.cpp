/*
 * Searches an image in pieces shared out among threads. Each search cuts its work into equal
 * pieces, hands them out through an atomic counter and lets the thread that took a piece write
 * only that piece's slot in `found`, so the slots need no lock. The calling thread then joins the
 * slots in order, which gives the same list whatever the number of threads. The offsets from
 * findSignatures go on to recogniseTunes; findModulesByStructure works from the image and its map
 * alone.
 */
#include "scan/Scan.h"

#include "scan/Workers.h"
#include "search/SignatureSearch.h"
#include "tune/ModuleText.h"
#include "tune/StructureScan.h"

#include <algorithm>
#include <atomic>

namespace zebrin::scan {

namespace {

constexpr std::size_t kBlock = 64;

// Whether any of the kBlock positions from `p` (with 3 bytes to spare after them) starts a
// signature: written without branches, so that it is vector code.
bool blockHasSignature(const std::uint8_t* p) {
    // 0x7F drops the top bit, so 0x63 and 0xE3 both pass for 'c'. The single & evaluates all four
    // tests; && would bring branches back.
    std::uint8_t any = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
        any |= static_cast<std::uint8_t>(((p[k] & 0x7F) == 'c') & ((p[k + 1] & 0x7F) == 'm') &
                                         ((p[k + 2] & 0x7F) == 'c') & ((p[k + 3] & 0x7F) == ' '));
    return any != 0;
}

constexpr std::size_t kChunk = std::size_t{4} << 20;
// Below this one thread searches: starting more costs more than it saves.
constexpr std::size_t kParallelFrom = std::size_t{32} << 20;
constexpr std::size_t kTunesPerTask = 4096;

} // namespace

void findSignaturesIn(std::span<const std::uint8_t> image, std::size_t from, std::size_t to,
                      std::vector<Offset>& found) {
    const std::uint8_t* p = image.data();
    std::size_t i = from;
    // The last position of a block reads up to p[i + 66], so a block needs 67 bytes before `to`.
    // The sum stays on the left: `to - 67` would wrap round for a short stretch.
    for (; i + kBlock + 3 <= to; i += kBlock) {
        if (!blockHasSignature(p + i))
            continue;
        for (std::size_t k = i; k < i + kBlock; ++k)
            if (cmcSignatureAt(image, k))
                found.push_back(static_cast<Offset>(k));
    }
    for (; i + 4 <= to; ++i)
        if (cmcSignatureAt(image, i))
            found.push_back(static_cast<Offset>(i));
}

std::vector<Offset> findSignatures(std::span<const std::uint8_t> image, unsigned threads,
                                   const FillFn& fill) {
    // Rounded up: 9 MiB make 3 chunks. An empty image still makes one, so a given `fill` is called
    // once with (0, 0).
    const std::size_t chunks = std::max<std::size_t>(1, (image.size() + kChunk - 1) / kChunk);
    std::vector<std::vector<Offset>> found(chunks);
    std::atomic<std::size_t> next{0};
    const unsigned workers = image.size() >= kParallelFrom ? std::max(1u, threads) : 1u;
    runOnThreads(static_cast<unsigned>(std::min<std::size_t>(workers, chunks)), [&](unsigned) {
        try {
            for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
                const std::size_t to = std::min(image.size(), (c + 1) * kChunk);
                if (fill)
                    fill(c * kChunk, to);
                findSignaturesIn(image, c * kChunk, to, found[c]);
            }
        } catch (...) {
            next = chunks; // the others stop too
            throw;
        }
    });
    // A signature across a cut between two chunks was in neither.
    std::vector<Offset> all;
    // The first chunk tries starts up to 4194300, whose signature ends at the cut; 4194301 to
    // 4194303 are tried here, between the two lists, so the order holds and nothing is listed
    // twice.
    for (std::size_t c = 0; c < chunks; ++c) {
        if (c > 0)
            for (std::size_t at = c * kChunk - 3; at < c * kChunk; ++at)
                if (cmcSignatureAt(image, at))
                    all.push_back(static_cast<Offset>(at));
        all.insert(all.end(), found[c].begin(), found[c].end());
        // Gives the chunk's memory back at once; clear() would keep it.
        std::vector<Offset>().swap(found[c]);
    }
    return all;
}

AddressMap mapImage(std::span<const std::uint8_t> image, std::optional<ImageKind> asked) {
    return asked ? mapAddresses(image, *asked) : mapAddresses(image);
}

std::vector<FoundTune> recogniseTunes(std::span<const std::uint8_t> image,
                                      const std::vector<Offset>& signatures, const AddressMap& map,
                                      unsigned threads) {
    // 10000 signatures make 3 tasks, the last of 1808; no signatures make no task and an empty
    // result.
    const std::size_t tasks = (signatures.size() + kTunesPerTask - 1) / kTunesPerTask;
    std::vector<std::vector<FoundTune>> found(tasks);
    std::atomic<std::size_t> next{0};
    runOnThreads(
        static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threads), tasks)), [&](unsigned) {
            for (std::size_t t; (t = next.fetch_add(1)) < tasks;) {
                const std::size_t end = std::min(signatures.size(), (t + 1) * kTunesPerTask);
                for (std::size_t i = t * kTunesPerTask; i < end; ++i) {
                    // The index goes with the module, since signatures without one leave no entry.
                    if (auto m = moduleAtSignature(image, ImageOffset(signatures[i]), map))
                        found[t].push_back({i, *m});
                }
            }
        });
    std::vector<FoundTune> all;
    for (auto& part : found)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<CmcModule> findModulesByStructure(std::span<const std::uint8_t> image,
                                              const AddressMap& map, unsigned threads) {
    const std::size_t chunks = std::max<std::size_t>(1, (image.size() + kChunk - 1) / kChunk);
    std::vector<std::vector<CmcModule>> found(chunks);
    std::atomic<std::size_t> next{0};
    const unsigned workers = image.size() >= kParallelFrom ? std::max(1u, threads) : 1u;
    auto chunkEnd = [&](std::size_t c) {
        return ImageOffset(static_cast<std::int64_t>(std::min(image.size(), (c + 1) * kChunk)));
    };
    runOnThreads(static_cast<unsigned>(std::min<std::size_t>(workers, chunks)), [&](unsigned) {
        for (std::size_t c; (c = next.fetch_add(1)) < chunks;)
            found[c] = modulesByStructure(
                image, map, ImageOffset(static_cast<std::int64_t>(c * kChunk)), chunkEnd(c));
    });
    // As one search from the start finds them: none starts inside one before it. Where a module
    // reaches into the next chunk, that chunk is searched again from the module's end.
    std::vector<CmcModule> all;
    for (std::size_t c = 0; c < chunks; ++c) {
        // A module from 4194000 to 4195000 has chunk 1 searched again from 4195000, and the new
        // list replaces the thread's. A module that ends exactly at the cut needs no second
        // search.
        if (!all.empty() && all.back().end().value > static_cast<std::int64_t>(c * kChunk))
            found[c] = modulesByStructure(image, map, all.back().end(), chunkEnd(c));
        all.insert(all.end(), found[c].begin(), found[c].end());
    }
    return all;
}

} // namespace zebrin::scan
