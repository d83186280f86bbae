/*
 * Scans many inputs on several threads while reporting them in the order given. Workers draw
 * indices from a shared counter, scan outside the lock and park each result, or its error, under
 * its index. After parking, a worker tries to become the one reporter, which drains the results
 * whose turn has come: it extracts their tunes, writes their rows and adds up the totals. The lock
 * guards the parked results and the reporter's role, not the output itself. The memory budget is
 * told of each step forward in the reporting.
 */
#include "scan/ScanRun.h"

#include "common/Error.h"
#include "export/TuneFiles.h"
#include "image/ReadErrors.h"
#include "scan/FileScan.h"
#include "scan/MemoryBudget.h"
#include "scan/NameText.h"
#include "scan/ReplayRoutines.h"
#include "scan/Workers.h"
#include "tune/CmcReplayRoutine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>

namespace zebrin::scan {

namespace {

// One input, read and searched, waiting for its turn in the report.
struct Scanned {
    std::unique_ptr<MemoryBudget::Lease> lease;
    ScannedFile scanned;
    // Empty when the scan succeeded; otherwise the message reported instead of rows.
    std::string error;
};

// One line on standard error, rewritten as files are done.
class ProgressLine {
public:
    ProgressLine(std::size_t files, bool shown) : files_(files), shown_(shown) {}
    void update(std::size_t done, std::uint64_t bytes) {
        const auto now = std::chrono::steady_clock::now();
        // Silent for the first second, so short runs draw nothing, and then at most ten redraws a
        // second. Both counts only grow, so the new text covers the old one without erasing it.
        if (!shown_ || now - start_ < std::chrono::seconds(1) ||
            now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        std::fprintf(stderr, "\r%zu of %zu files, %.1f MiB", done, files_,
                     static_cast<double>(bytes) / (1 << 20));
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        // Returns to the line's start and erases it, so that a message can take its place; without
        // a drawn line no control codes are sent.
        if (drawn_)
            std::fprintf(stderr, "\r\033[K");
        drawn_ = false;
    }

private:
    std::size_t files_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

class Run {
public:
    Run(const std::vector<Input>& inputs, const RunOptions& options, Report& report,
        std::ostream& log)
        : inputs_(inputs), options_(options), report_(report), log_(log), budget_(options.memory),
          progress_(inputs.size(), options.progress) {}

    RunTotals go() {
        // No more threads than inputs, yet at least one: 8 jobs for 3 inputs make 3 threads, and
        // no inputs make one that finds nothing to do.
        const unsigned jobs = static_cast<unsigned>(
            std::max<std::size_t>(1, std::min<std::size_t>(options_.jobs, inputs_.size())));
        // A file alone is searched on every core; many share the cores out.
        const unsigned inner = inputs_.size() == 1 ? std::max(1u, options_.jobs) : 1u;
        runOnThreads(jobs, [&](unsigned) { work(inner); });
        progress_.clear();
        return totals_;
    }

private:
    void work(unsigned threads) {
        // The atomic step gives each index to exactly one worker, in rising order; the counter
        // running past the end is what stops them.
        for (std::size_t i; (i = next_.fetch_add(1)) < inputs_.size();) {
            Scanned s;
            s.lease = std::make_unique<MemoryBudget::Lease>(budget_, i);
            // An input that already failed is parked like the others, so that its message comes in
            // its turn.
            if (inputs_[i].error) {
                s.error = *inputs_[i].error;
            } else {
                // A failure here becomes the message of this input alone, and the worker goes on
                // to the next; exceptions of other types leave the loop.
                try {
                    s.scanned = scanFile(inputs_[i].path, settings(), threads, *s.lease);
                } catch (const Error& e) {
                    s.error = e.what();
                } catch (const std::bad_alloc&) {
                    s.error = outOfMemory().what();
                }
            }
            // A failed input may wait long for its turn, so it gives up its partial result and its
            // memory now.
            if (!s.error.empty()) {
                s.scanned = {};
                s.lease->hold(0);
            }
            {
                // The guard's block must end before report(), which locks the same mutex;
                // std::mutex cannot be locked twice by one thread.
                const std::lock_guard lock(lock_);
                parked_.emplace(i, std::move(s));
            }
            report();
        }
    }

    // Reports the parked inputs whose turn has come, on one thread at a time.
    void report() {
        std::unique_lock lock(lock_);
        // Nothing is stranded by leaving: the result was parked before this check, and the
        // reporter looks for the next one under the same lock before it gives up its role.
        if (reporting_)
            return;
        reporting_ = true;
        // If inputs finish in the order 1, 2, 0, the first two workers find no 0 and leave, and
        // the third reports all three.
        for (auto it = parked_.find(reported_); it != parked_.end(); it = parked_.find(reported_)) {
            // Taken out of the map under the lock, then reported without it, so that workers can
            // go on parking during slow output.
            Scanned s = std::move(it->second);
            parked_.erase(it);
            lock.unlock();
            emit(inputs_[reported_], s);
            // Frees the image and its lease before the budget hears of the next oldest input.
            s = {};
            lock.lock();
            ++reported_;
            budget_.setOldest(reported_);
        }
        reporting_ = false;
    }

    void emit(const Input& input, const Scanned& s) {
        ++totals_.files;
        std::string error = s.error;
        if (error.empty()) {
            try {
                emitFile(input, s);
                return;
            } catch (const std::bad_alloc&) {
                error = outOfMemory().what();
            }
        }
        // The order matters: the progress line goes first, then the rows held back, so that the
        // message follows the rows of earlier inputs.
        progress_.clear();
        report_.flush();
        sayAbout(log_, input.shown, error);
        ++totals_.notRead;
    }

    [[nodiscard]] FileScanSettings settings() const {
        FileScanSettings f;
        f.kind = options_.kind;
        f.reading = reading();
        f.routinesForRows = !options_.quiet;
        return f;
    }

    // Raw only when asked for by name; with no kind asked for, the comparison is false and the
    // file is unpacked.
    Reading reading() const {
        return options_.kind == ImageKind::Raw ? Reading::Raw : Reading::Unpacked;
    }

    // The entry the window lists for `offset` of `part`: a container's files lie one after
    // another there; a file read raw is not what the window shows, so there it is the offset.
    std::optional<ListPosition> positionOf(ImageOffset offset, const ScannedPart& part,
                                           const ScannedFile& s) const {
        if (part.member)
            return ListPosition(static_cast<std::int32_t>(part.joined.value + offset.value));
        if (reading() == Reading::Raw)
            return ListPosition(static_cast<std::int32_t>(offset.value));
        return windowPosition(offset, s.file.image.size(), part.map.kind);
    }

    void emitFile(const Input& input, const Scanned& s) {
        if (s.scanned.unpacked && !options_.quiet)
            for (const std::string& note : s.scanned.unpacked->notes)
                sayAbout(log_, input.shown, note);
        for (const ScannedPart& part : s.scanned.parts)
            emitPart(input, s.scanned, part);
        // emit() has already counted this file, so the progress line shows it as done along with
        // its bytes.
        bytes_ += s.scanned.file.image.size();
        progress_.update(totals_.files, bytes_);
    }

    // Extracts the tunes of one part, then writes its rows.
    void emitPart(const Input& input, const ScannedFile& s, const ScannedPart& part) {
        // The image's own first routine plays its tunes, as in the window, else the one given.
        const TuneImage image{.bytes = part.image,
                              .map = part.map,
                              .routines = part.routines,
                              .player = playingRoutine(part.image, part.routines, options_.player),
                              .fastplay = options_.fastplay};
        // Every module, by signature or by structure, in the order of their entries.
        std::vector<ListedTune> tunes;
        for (const FoundTune& t : part.tunes)
            tunes.push_back(
                tuneAtSignature(image, ImageOffset(part.signatures[t.signature]), t.module));
        for (const CmcModule& m : part.byStructure)
            tunes.push_back(tuneByStructure(image, m));
        // The merge of rows below relies on this order. Being stable, the sort keeps a module
        // found by signature ahead of one found by structure at the same entry.
        std::stable_sort(tunes.begin(), tunes.end(), [](const ListedTune& a, const ListedTune& b) {
            return a.entry < b.entry;
        });
        std::vector<Extractor::Result> written;
        if (options_.extractor && !tunes.empty()) {
            progress_.clear();
            report_.flush();
            std::vector<std::int64_t> positions;
            // One position for each tune, in the same order; where the window lists none, the
            // offset in the file stands in.
            for (const ListedTune& t : tunes) {
                const std::optional<ListPosition> p = positionOf(t.entry, part, s);
                positions.push_back(p ? p->value : t.entry.value);
            }
            written = options_.extractor->extract(tuneStemOf(input, part), tunes, positions, log_,
                                                  options_.quiet);
        }
        for (const Extractor::Result& r : written)
            if (r.outcome == Extractor::Outcome::Failed)
                totals_.extractionFailed = true;
        totals_.tunes += tunes.size();

        // A row for each signature and each module found by its structure, in the entries' order,
        // each written as it is made: an image may hold millions of signatures.
        const FileFacts facts =
            part.member ? FileFacts(input.shown, part.map.kind, s.file.compressed, *part.member)
                        : FileFacts(input.shown, part.map.kind, s.file.compressed);
        // The row only points at the tune, which may be a local of the loop below, so the report
        // must be done with it when row() returns.
        auto emit = [&](const ListedTune& tune, const Extractor::Result* result) {
            Row row;
            row.tune = &tune;
            if (result && result->outcome == Extractor::Outcome::Written)
                row.extracted = result->file.string();
            row.position = positionOf(tune.entry, part, s);
            if (!options_.quiet)
                report_.row(facts, row);
        };
        std::size_t k = 0; // the next module to report
        // `k` only moves forward, so each module gets one row; no entry means all that remain.
        // `written` runs parallel to the sorted tunes and is empty when nothing was extracted.
        auto emitModulesBefore = [&](std::optional<ImageOffset> entry) {
            for (; k < tunes.size() && (!entry || tunes[k].entry < *entry); ++k)
                emit(tunes[k], k < written.size() ? &written[k] : nullptr);
        };
        std::size_t t = 0;
        // Merges signatures without a module into the sorted modules. With bare signatures at
        // entries 100 and 300, a module at 200 and one by structure at 250, the row for 100 comes
        // first; reaching 300 brings out 200 and 250 before it.
        for (std::size_t i = 0; i < part.signatures.size(); ++i) {
            if (t < part.tunes.size() && part.tunes[t].signature == i) {
                ++t; // its row is its module's
                continue;
            }
            const ListedTune none = tuneAtSignature(image, ImageOffset(part.signatures[i]), {});
            // Counted in quiet runs too, where emit() writes no row.
            ++(none.routineText ? totals_.replayRoutines : totals_.otherSignatures);
            emitModulesBefore(none.entry);
            emit(none, nullptr);
        }
        emitModulesBefore(std::nullopt);
    }

    // The image's name, and a container's file's after it: "game-WLADCA".
    static std::string tuneStemOf(const Input& input, const ScannedPart& part) {
        std::string stem = scanStem(input.path);
        if (part.member && !part.member->path.empty())
            stem += '-' + tuneStem(part.member->path.back());
        return stem;
    }

    const std::vector<Input>& inputs_;
    const RunOptions& options_;
    Report& report_;
    std::ostream& log_;
    MemoryBudget budget_;
    ProgressLine progress_;

    std::atomic<std::size_t> next_{0};
    // Guards parked_, reporting_ and changes to reported_. The reporter reads reported_ without
    // it, being the only thread that changes it.
    std::mutex lock_;
    std::map<std::size_t, Scanned> parked_;
    std::size_t reported_ = 0;
    bool reporting_ = false;

    // Touched only by the thread reporting.
    RunTotals totals_;
    std::uint64_t bytes_ = 0;
};

} // namespace

RunTotals scanInputs(const std::vector<Input>& inputs, const RunOptions& options, Report& report,
                     std::ostream& log) {
    return Run(inputs, options, report, log).go();
}

} // namespace zebrin::scan
