#include "scan/ScanRun.h"

#include "common/Error.h"
#include "image/ReadErrors.h"
#include "scan/MemoryBudget.h"
#include "scan/NameText.h"
#include "scan/ReplayRoutines.h"
#include "scan/Workers.h"
#include "tune/CmcReplayRoutine.h"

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
    ImageFile file;
    AddressMap map;
    std::vector<FoundTune> tunes;
    // Those near the signatures without a module, for their rows; with SAP files, all of them.
    std::vector<CmcReplayRoutine> routines;
    std::string error;
};

// One line on standard error, rewritten as files are done.
class ProgressLine {
public:
    ProgressLine(std::size_t files, bool shown) : files_(files), shown_(shown) {}
    void update(std::size_t done, std::uint64_t bytes) {
        const auto now = std::chrono::steady_clock::now();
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
        for (std::size_t i; (i = next_.fetch_add(1)) < inputs_.size();) {
            Scanned s;
            s.lease = std::make_unique<MemoryBudget::Lease>(budget_, i);
            if (inputs_[i].error) {
                s.error = *inputs_[i].error;
            } else {
                try {
                    s.file = readImageFile(inputs_[i].path, reading(), threads, *s.lease);
                    s.map = mapImage(s.file.image, options_.kind);
                    s.tunes = recogniseTunes(s.file.image, s.file.signatures, s.map, threads);
                    s.routines = routinesOf(s);
                } catch (const Error& e) {
                    s.error = e.what();
                } catch (const std::bad_alloc&) {
                    s.error = outOfMemory().what();
                }
            }
            if (!s.error.empty()) {
                s.file = {};
                s.map = {};
                s.lease->hold(0);
            }
            {
                const std::lock_guard lock(lock_);
                parked_.emplace(i, std::move(s));
            }
            report();
        }
    }

    // Reports the parked inputs whose turn has come, on one thread at a time.
    void report() {
        std::unique_lock lock(lock_);
        if (reporting_)
            return;
        reporting_ = true;
        for (auto it = parked_.find(reported_); it != parked_.end(); it = parked_.find(reported_)) {
            Scanned s = std::move(it->second);
            parked_.erase(it);
            lock.unlock();
            emit(inputs_[reported_], s);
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
        progress_.clear();
        report_.flush();
        log_ << "zebrin-scan: " << escapedName(input.shown) << ": " << error << '\n';
        ++totals_.notRead;
    }

    // The routines a file's tunes are played by or its rows name: the whole image is searched
    // only for SAP files to write, the stretches around the signatures without a tune for rows.
    [[nodiscard]] std::vector<CmcReplayRoutine> routinesOf(const Scanned& s) const {
        if (options_.extractor && options_.extractor->writesSap() && !s.tunes.empty())
            return findCmcReplayRoutines(s.file.image);
        if (options_.quiet || s.file.signatures.size() == s.tunes.size())
            return {};
        return routinesAround(s.file.image, signaturesWithoutTunes(s.file.signatures, s.tunes));
    }

    Reading reading() const {
        return options_.kind == ImageKind::Raw ? Reading::Raw : Reading::Unpacked;
    }

    // The entry the window lists for `offset`; a file read raw is not what the window shows,
    // so there it is the offset.
    std::optional<ListPosition> positionOf(ImageOffset offset, const ImageFile& file) const {
        if (reading() == Reading::Raw)
            return ListPosition(static_cast<std::int32_t>(offset.value));
        return windowPosition(offset, file.image.size());
    }

    // Extracts the tunes of a file read whole, then writes its rows.
    void emitFile(const Input& input, const Scanned& s) {
        // The image's own first routine plays its tunes, as in the window, else the one given.
        const TuneImage image{s.file.image, s.map, s.routines,
                              playingRoutine(s.file.image, s.routines, options_.player)};
        std::vector<ListedTune> tunes;
        for (const FoundTune& t : s.tunes)
            tunes.push_back(listedTune(image, entryOf(s.file.signatures[t.signature]), t.module));
        std::vector<Extractor::Result> written;
        if (options_.extractor && !tunes.empty()) {
            progress_.clear();
            report_.flush();
            std::vector<std::int64_t> positions;
            for (const ListedTune& t : tunes) {
                const std::optional<ListPosition> p = positionOf(t.entry, s.file);
                positions.push_back(p ? p->value : t.entry.value);
            }
            written =
                options_.extractor->extract(input.path, tunes, positions, log_, options_.quiet);
        }
        for (const Extractor::Result& r : written)
            if (r.outcome == Extractor::Outcome::Failed)
                totals_.extractionFailed = true;
        totals_.tunes += s.tunes.size();
        bytes_ += s.file.image.size();
        const FileFacts facts{input.shown, s.map.kind, s.file.compressed};
        std::size_t t = 0;
        for (std::size_t i = 0; i < s.file.signatures.size(); ++i) {
            Row row;
            ListedTune without;
            if (t < s.tunes.size() && s.tunes[t].signature == i) {
                row.tune = &tunes[t];
                if (t < written.size() && written[t].outcome == Extractor::Outcome::Written)
                    row.extracted = written[t].file.string();
                ++t;
            } else {
                without = listedTune(image, entryOf(s.file.signatures[i]), std::nullopt);
                row.tune = &without;
                ++(without.routineText ? totals_.replayRoutines : totals_.otherSignatures);
            }
            row.position = positionOf(row.tune->entry, s.file);
            if (!options_.quiet)
                report_.row(facts, row);
        }
        progress_.update(totals_.files, bytes_);
    }

    const std::vector<Input>& inputs_;
    const RunOptions& options_;
    Report& report_;
    std::ostream& log_;
    MemoryBudget budget_;
    ProgressLine progress_;

    std::atomic<std::size_t> next_{0};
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
