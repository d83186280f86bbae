// zebrin-scan: finds the CMC tunes in many image files at once, and extracts them.
#include "common/Error.h"
#include "image/AddressMap.h"
#include "image/ReadErrors.h"
#include "image/SapTags.h"
#include "scan/Extract.h"
#include "scan/Inputs.h"
#include "scan/Members.h"
#include "scan/MemoryBudget.h"
#include "scan/NameText.h"
#include "scan/Report.h"
#include "scan/ReportOutput.h"
#include "scan/ScanRun.h"
#include "scan/Signals.h"
#include "tune/CmcReplayRoutine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <langinfo.h>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace zebrin;

namespace {

// The exit statuses, shared by wrong arguments and finished scans. A script can tell "no tunes"
// (1) from "something went wrong" (2), and the failure outranks tunes that were found.
enum Status { kFound = 0, kNoneFound = 1, kFailed = 2 };

// Widths of names by the user's locale, and by UTF-8 where it names no character set.
void takeLocale() {
    // setlocale returns null when the environment names a locale that is not installed, and the
    // character set is then not asked for. A character set other than UTF-8, such as ISO-8859-1,
    // is replaced as well. Only LC_CTYPE changes, so numbers keep the C locale's form.
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The width is measured in display columns on the escaped name, not in bytes of the name as given;
// with no inputs it is 0.
std::size_t widestName(const std::vector<scan::Input>& inputs) {
    std::size_t widest = 0;
    for (const scan::Input& input : inputs)
        widest = std::max(widest, scan::displayWidth(scan::escapedName(input.shown)));
    return widest;
}

// Zero takes the plural: "0 tunes", "1 tune", "2 tunes".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The last line on a terminal: "120 files, 14 tunes, 3 replay routines, 2 files not read".
void printSummary(const scan::RunTotals& totals) {
    std::string line = counted(totals.files, "file", "files") + ", " +
                       counted(totals.tunes, "tune", "tunes") + ", " +
                       counted(totals.replayRoutines, "replay routine", "replay routines");
    // Named only when there are some, whereas the count of files not read is given even at 0.
    if (totals.otherSignatures > 0)
        line += ", " + counted(totals.otherSignatures, "other signature", "other signatures");
    line += ", " + counted(totals.notRead, "file not read", "files not read");
    std::cerr << line << '\n';
}

// Lists the inputs, scans them and reports them; the exit status.
int scanAll(const std::vector<std::string>& names, bool recursive, scan::RunOptions options,
            bool json, scan::Extractor* extractor) {
    // All inputs are listed before the report is made, since its name column needs the widest of
    // them.
    const std::vector<scan::Input> inputs = scan::listInputs(names, recursive);
    const bool outTerminal = isatty(STDOUT_FILENO) != 0;
    const bool errTerminal = isatty(STDERR_FILENO) != 0;
    scan::ReportOutput out(STDOUT_FILENO);
    // --json wins over the terminal test. Without it, a terminal gets aligned columns, and a pipe
    // or file gets tabs.
    scan::Report report(out,
                        json          ? scan::Format::Json
                        : outTerminal ? scan::Format::Columns
                                      : scan::Format::Tabs,
                        widestName(inputs));
    // Progress needs standard error on a terminal and the rows going elsewhere; with both on one
    // terminal the two would mix.
    options.progress = errTerminal && !outTerminal && !options.quiet;
    options.extractor = extractor;
    if (!options.quiet)
        report.begin();
    const scan::RunTotals totals = scan::scanInputs(inputs, options, report, std::cerr);
    if (!options.quiet)
        report.end();
    if (errTerminal && !options.quiet)
        printSummary(totals);
    // Tested before the tunes are counted: 14 tunes with 2 files not read still give 2. The output
    // is asked only after report.end(), so that a failure in writing the end can count too.
    if (totals.notRead > 0 || totals.extractionFailed || out.failed())
        return kFailed;
    // Replay routines and other signatures alone do not count as found: they give 1.
    return totals.tunes > 0 ? kFound : kNoneFound;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Finds the CMC tunes in Atari 8-bit memory images, disk images and program "
                 "files, and extracts them as binary load files or SAP files.",
                 "zebrin-scan"};
    std::vector<std::string> names;
    bool recursive = false, raw = false, json = false, force = false, quiet = false, sap = false,
         members = false;
    std::string extractTo, playerFile;
    // hardware_concurrency may return 0 when the number of cores is unknown; the run still needs
    // one job.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    app.add_option("FILE", names, "image files, folders with -r, - for standard input");
    app.add_flag("-r,--recursive", recursive, "scan the files below the folders given");
    std::string as = "auto";
    // The accepted names come from kindName, so that what passes the check is a name of a kind,
    // which kindNamed turns back below. "auto" is no kind and is handled apart.
    std::vector<std::string> kinds = {"auto"};
    for (const ImageKind kind : {ImageKind::Dump, ImageKind::Ram, ImageKind::Binary, ImageKind::Sap,
                                 ImageKind::A8s, ImageKind::Raw})
        kinds.emplace_back(kindName(kind));
    CLI::Option* asOption =
        app.add_option("--as", as,
                       "take each file as this kind where it is one (auto: the kind its content "
                       "shows; raw: its bytes as they are, nothing unpacked)")
            ->type_name("KIND")
            ->check(CLI::IsMember(kinds));
    app.add_flag("--raw", raw, "the same as --as raw")->excludes(asOption);
    app.add_flag("--json", json, "print one JSON document instead of rows");
    CLI::Option* membersOption = app.add_flag(
        "--members", members,
        "list what each disk image, cartridge image or archive holds (size, container, deleted, "
        "name) instead of scanning");
    CLI::Option* extractOption =
        app.add_option("--extract", extractTo,
                       "write each tune found into DIR as a binary load file")
            ->type_name("DIR")
            ->excludes(membersOption);
    // The needs form a chain: --player asks for --sap, which asks for --extract, so a routine is
    // loaded only in a run that extracts.
    CLI::Option* sapOption =
        app.add_flag(
               "--sap", sap,
               "with --extract, write each tune as a SAP file where a replay routine plays it")
            ->needs(extractOption);
    app.add_option("--player", playerFile,
                   "with --sap, play the tunes of images without a replay routine through the one "
                   "in FILE")
        ->type_name("FILE")
        ->needs(sapOption);
    // Left empty when the option is not given, so that the default stays distinct from an explicit
    // 312.
    std::optional<int> fastplay;
    app.add_option("--fastplay", fastplay,
                   "play the tunes of files other than SAP files (which tell their own rate) "
                   "every N scanlines, 156 for DMC (default: once a frame, 312)")
        ->type_name("N")
        ->check(CLI::Range(1, kScanlinesPerFrame));
    app.add_flag("--force", force, "with --extract, replace files that exist");
    app.add_flag("-q,--quiet", quiet, "print nothing; the exit status tells");
    app.add_option("-j,--jobs", jobs, "files scanned at once (default: the machine's cores)")
        ->check(CLI::Range(1u, 1024u));
    app.set_version_flag("--version", std::string("zebrin-scan ") + ZEBRIN_VERSION);
    try {
        // CLI11 throws for --help and --version too, so these also leave through the handler
        // below.
        app.parse(argc, argv);
        if (names.empty())
            throw CLI::RequiredError("FILE");
        // Two jobs reading one stream would each get a part of it.
        if (std::count(names.begin(), names.end(), "-") > 1)
            throw CLI::ValidationError("FILE", "standard input can be given once");
    } catch (const CLI::ParseError& e) {
        // exit prints the help, version or error text and returns CLI11's own code. Zero, for help
        // and version, is kept; other codes become 2, so that a wrong argument fits the statuses
        // above.
        const int code = app.exit(e);
        return code == 0 ? 0 : kFailed;
    }

    // A reader that goes away ends the report, not the run: the tunes are still extracted.
    std::signal(SIGPIPE, SIG_IGN);
#ifdef M_ARENA_MAX
    // Each allocation arena takes 64 MiB of address space: one keeps a run within a `ulimit -v`,
    // and the threads allocate little apart from the images, which are mapped on their own.
    mallopt(M_ARENA_MAX, 1);
#endif
    // Set before names are measured and before the scan starts, as changing the locale while other
    // threads run is not safe.
    takeLocale();
    // Listing ends here with its own status: no memory budget, routine or extractor is made for
    // it.
    if (members)
        return scan::listMembers(scan::listInputs(names, recursive), std::cout, std::cerr);
    scan::removeTemporaryFilesOnSignals();

    scan::RunOptions options;
    // --raw and --as exclude each other, so `as` is still "auto" here. Without either, the kind
    // keeps its default.
    if (raw)
        options.kind = ImageKind::Raw;
    else if (as != "auto")
        options.kind = kindNamed(as);
    options.quiet = quiet;
    options.fastplay = fastplay;
    options.jobs = jobs;
    // Made from the parsed job count, the same one the scan gets, so -j changes both.
    options.memory = scan::MemoryBudget::forThisMachine(jobs);
    // Before anything is written: a routine that cannot be had is a wrong argument.
    std::optional<ReplayRoutineFile> player;
    if (!playerFile.empty()) {
        try {
            player = loadCmcReplayRoutine(playerFile);
        } catch (const Error& e) {
            scan::sayAbout(std::cerr, "--player " + playerFile, e.what());
            return kFailed;
        } catch (const std::bad_alloc&) {
            scan::sayAbout(std::cerr, "--player " + playerFile, outOfMemory().what());
            return kFailed;
        }
        // Points into the local `player`, which must stay loaded and unmoved until scanAll
        // returns; the copy of the options made for that call holds the same pointer.
        options.player = &*player;
    }
    std::optional<scan::Extractor> extractor;
    if (!extractTo.empty()) {
        try {
            // Built in place, and before any input is listed, so that a folder refused here ends
            // the run with 2 before scanning. Without --extract the optional stays empty and
            // scanAll gets a null pointer.
            extractor.emplace(extractTo, force, sap);
        } catch (const Error& e) {
            scan::sayAbout(std::cerr, extractTo, e.what());
            return kFailed;
        }
    }

    try {
        return scanAll(names, recursive, options, json, extractor ? &*extractor : nullptr);
    } catch (const std::bad_alloc&) {
        std::cerr << "zebrin-scan: " << outOfMemory().what() << '\n';
        return kFailed;
    }
}
