/*
 * Turns each row into a line of cells or a JSON object and hands it to the output at once, so no
 * rows are kept. The calls go begin, then row as often as needed, then end; first_ tells row
 * whether a comma is due and end whether the array stayed empty. Columns and tabs share the cells
 * of cellsOf, while jsonOf builds its object from the same row with null for what is absent. What
 * is the same for a file's rows, such as its escaped name and width, is worked out once in
 * FileFacts.
 */
#include "scan/Report.h"

#include "common/HexCaption.h"
#include "scan/NameText.h"
#include "tune/ModuleText.h"
#include "tune/SongFlow.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace zebrin::scan {

namespace {

// Columns added later come last, so that the columns before them keep their places.
constexpr std::size_t kColumns = 14;
using Cells = std::array<std::string, kColumns>;

// kWidest and cellsOf follow this order by position, and cellsOf also fills cells by number. A
// column put in the middle would shift them all.
const Cells kHeadings = {"FILE",  "POSITION", "HEX",   "MODULE", "ADDRESS", "FROM",    "LENGTH",
                         "TEMPO", "PATTERNS", "SONGS", "KIND",   "OFFSET",  "ROUTINE", "VARIANT"};
// The widest value of each column but the file: rows stream out, so the widths are fixed.
const Cells kWidest = {"",         "2147483647", "$7FFFFFFF", "yes", "$FFFF",
                       "patterns", "65536",      "255",       "64",  "256",
                       "binary",   "2147483647", "$FFFF",     "cmc"};

// `r.tune` must be set, though a Row starts with it null: it is dereferenced unchecked here and in
// the functions that build a row.
std::optional<AtariAddress> routineOf(const Row& r) {
    if (r.tune->routineText)
        return r.tune->routineText->address;
    return std::nullopt;
}

Cells cellsOf(const FileFacts& file, const Row& r) {
    const std::optional<AtariAddress> routine = routineOf(r);
    Cells cells = {file.shown,
                   r.position ? std::to_string(r.position->value) : "-",
                   r.position ? hexCaption(r.position->value) : "-",
                   "no",
                   "-",
                   "-",
                   "-",
                   "-",
                   "-",
                   "-",
                   std::string(kindName(file.kind)),
                   std::to_string(r.tune->entry.value),
                   routine ? hexCaption(routine->value) : "-",
                   "-"};
    // The cells start as those of a signature without a module; a module replaces the "no" and the
    // dashes that stand for its values.
    if (const auto& m = r.tune->module) {
        cells[3] = "yes";
        cells[4] = hexCaption(m->address.value);
        cells[5] = addressFromName(m->addressFrom);
        cells[6] = std::to_string(m->length);
        cells[7] = std::to_string(m->tempo);
        cells[8] = std::to_string(m->patterns);
        cells[9] = std::to_string(m->songs);
        cells[13] = std::string(variantName(r.tune->variant));
    }
    return cells;
}

// `firstWidth`: the display width of the first cell.
std::string columnsLine(const Cells& cells, std::size_t fileWidth, std::size_t firstWidth) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
        // The heading counts too, as it can be wider than any value: TEMPO takes 5 columns where
        // "255" needs 3, while HEX takes the 9 of "$7FFFFFFF".
        const std::size_t width =
            c == 0 ? fileWidth : std::max(kHeadings[c].size(), kWidest[c].size());
        // size() counts bytes, which equals columns only for ASCII cells. A file name may hold
        // multi-byte or wide characters, so its width is passed in.
        const std::size_t shown = c == 0 ? firstWidth : cells[c].size();
        // A cell wider than its column gets no padding; without the test the unsigned subtraction
        // would wrap round to a huge count.
        const std::string pad(width > shown ? width - shown : 0, ' ');
        // The file left-aligned, the numbers right-aligned under their headings.
        line += c == 0 ? cells[c] + pad : pad + cells[c];
        if (c + 1 < kColumns)
            line += "  ";
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + '\n';
}

// The patterns the module's song plays that the file does not hold whole.
nlohmann::json missingOf(const CmcModule& m) {
    // Made an array from the start, so that a module with nothing missing gives [] and not the
    // null of an empty json value.
    nlohmann::json missing = nlohmann::json::array();
    for (std::size_t k = 0; k < m.incomplete.size(); ++k)
        if (m.incomplete[k])
            missing.push_back(k);
    return missing;
}

// Each song's length, as the tune's SAP file states it.
nlohmann::json songsOf(const ListedTune& tune) {
    nlohmann::json songs = nlohmann::json::array();
    for (const SongTime& t : songTimes(tune))
        songs.push_back({{"time", t.time}, {"loop", t.loops}});
    return songs;
}

nlohmann::json jsonOf(const FileFacts& file, const Row& r) {
    const std::optional<AtariAddress> routine = routineOf(r);
    nlohmann::json module = nullptr;
    if (const auto& m = r.tune->module) {
        const std::optional<std::string> text = moduleTextOf(r.tune->image, *m);
        module = {{"address", m->address.value},
                  {"address_from", addressFromName(m->addressFrom)},
                  {"length", m->length},
                  {"tempo", m->tempo},
                  {"patterns", m->patterns},
                  {"songs", songsOf(*r.tune)},
                  {"complete", m->complete()},
                  {"missing", missingOf(*m)},
                  {"variant", variantName(r.tune->variant)},
                  {"fastplay",
                   r.tune->fastplay ? nlohmann::json(*r.tune->fastplay) : nlohmann::json(nullptr)},
                  {"text", text ? nlohmann::json(*text) : nlohmann::json(nullptr)}};
    }
    // These stay null for a file that is no member, so that each object has the same keys.
    nlohmann::json member = nullptr;
    nlohmann::json container = nullptr;
    nlohmann::json deleted = nullptr;
    if (file.member) {
        // The path stays a list of parts, each through jsonName, so that one part that is no UTF-8
        // leaves the others readable.
        member = nlohmann::json::array();
        for (const std::string& part : file.member->path)
            member.push_back(jsonName(part));
        container = containerName(file.member->container);
        deleted = file.member->deleted;
    }
    // The name goes in raw, not as `shown`: dump() does its own escaping, and a second one on top
    // would double each backslash.
    return {{"file", jsonName(file.name)},
            {"member", member},
            {"container", container},
            {"deleted", deleted},
            {"kind", kindName(file.kind)},
            {"compression", file.compressed ? nlohmann::json("gzip") : nlohmann::json(nullptr)},
            {"offset", r.tune->entry.value},
            {"position", r.position ? nlohmann::json(r.position->value) : nlohmann::json(nullptr)},
            {"module", module},
            {"replay_routine",
             routine ? nlohmann::json{{"address", routine->value}} : nlohmann::json(nullptr)},
            {"extracted", r.extracted ? jsonName(*r.extracted) : nlohmann::json(nullptr)}};
}

} // namespace

// Members are initialised in the order the struct declares them, so `shown` must stay declared
// before `shownWidth`, which measures it.
FileFacts::FileFacts(const std::string& name, ImageKind kind, bool compressed)
    : name(name), kind(kind), compressed(compressed), shown(escapedName(name)),
      shownWidth(displayWidth(shown)) {}

// Only the address of `member` is kept, so the member must outlive these facts and the rows
// written from them.
FileFacts::FileFacts(const std::string& name, ImageKind kind, bool compressed, const Member& member)
    : name(name), kind(kind), compressed(compressed), member(&member),
      shown(escapedName(name + '/' + memberName(member))), shownWidth(displayWidth(shown)) {}

const char* addressFromName(CmcModule::AddressFrom from) {
    switch (from) {
    case CmcModule::AddressFrom::Offset:
        return "offset";
    case CmcModule::AddressFrom::Header:
        return "header";
    case CmcModule::AddressFrom::Patterns:
        return "patterns";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler can warn of an enumerator left out.
    return "offset";
}

// The file column is at least as wide as its heading: a widest name of 2 columns still gives 4,
// for "FILE".
Report::Report(ReportOutput& out, Format format, std::size_t fileWidth)
    : out_(out), format_(format), fileWidth_(std::max(fileWidth, kHeadings[0].size())) {}

void Report::begin() {
    if (format_ == Format::Json)
        out_.write("[");
    else if (format_ == Format::Columns)
        out_.write(columnsLine(kHeadings, fileWidth_, kHeadings[0].size()));
}

void Report::row(const FileFacts& file, const Row& r) {
    // Spares building cells or JSON that write() would drop anyway.
    if (!out_.open())
        return;
    if (format_ == Format::Json) {
        // The comma goes before an object, since a row cannot know whether another follows.
        out_.write(first_ ? "\n  " : ",\n  ");
        out_.write(jsonOf(file, r).dump());
    } else if (format_ == Format::Columns) {
        out_.write(columnsLine(cellsOf(file, r), fileWidth_, file.shownWidth));
    } else {
        const Cells cells = cellsOf(file, r);
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c)
            line += cells[c] + (c + 1 < kColumns ? '\t' : '\n');
        out_.write(line);
    }
    first_ = false;
}

void Report::end() {
    // Without rows this closes the bracket on the same line, giving "[]", still a whole document.
    if (format_ == Format::Json)
        out_.write(first_ ? "]\n" : "\n]\n");
    // write() passes text on only once 64 KiB are held, so the tail of the report goes out here.
    out_.flush();
}

} // namespace zebrin::scan
