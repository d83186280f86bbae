#include "scan/Report.h"

#include "selection/HexCaption.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace zebrin::scan {

namespace {

constexpr std::size_t kColumns = 10;
using Row = std::array<std::string, kColumns>;

const Row kHeadings = {"FILE", "POSITION", "HEX",   "MODULE",   "ADDRESS",
                       "FROM", "LENGTH",   "TEMPO", "PATTERNS", "SONGS"};

Row rowOf(const std::string& file, const Signature& s) {
    Row row = {
        file, std::to_string(s.position), hexCaption(s.position), "no", "-", "-", "-", "-", "-",
        "-"};
    if (const auto& m = s.module) {
        row[3] = "yes";
        row[4] = hexCaption(m->address);
        row[5] = addressFromName(m->addressFrom);
        row[6] = std::to_string(m->length);
        row[7] = std::to_string(m->tempo);
        row[8] = std::to_string(m->patterns);
        row[9] = std::to_string(m->songs);
    }
    return row;
}

void printJson(std::ostream& out, const std::vector<FileRows>& files) {
    nlohmann::json all = nlohmann::json::array();
    for (const FileRows& f : files) {
        if (!f.scan)
            continue;
        for (const Signature& s : f.scan->signatures) {
            nlohmann::json module = nullptr;
            if (const auto& m = s.module)
                module = {
                    {"address", m->address},   {"address_from", addressFromName(m->addressFrom)},
                    {"length", m->length},     {"tempo", m->tempo},
                    {"patterns", m->patterns}, {"songs", m->songs}};
            all.push_back({{"file", f.file}, {"position", s.position}, {"module", module}});
        }
    }
    // Names that are not UTF-8 are written with replacement characters rather than refused.
    out << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace

const char* addressFromName(CmcModule::AddressFrom from) {
    switch (from) {
    case CmcModule::AddressFrom::Offset:
        return "offset";
    case CmcModule::AddressFrom::Header:
        return "header";
    case CmcModule::AddressFrom::Patterns:
        return "patterns";
    }
    return "offset";
}

void printReport(std::ostream& out, const std::vector<FileRows>& files, Format format) {
    if (format == Format::Json) {
        printJson(out, files);
        return;
    }
    std::vector<Row> rows{kHeadings};
    for (const FileRows& f : files)
        if (f.scan)
            for (const Signature& s : f.scan->signatures)
                rows.push_back(rowOf(f.file, s));
    if (format == Format::Tabs) {
        for (const Row& row : rows)
            for (std::size_t c = 0; c < kColumns; ++c)
                out << row[c] << (c + 1 < kColumns ? '\t' : '\n');
        return;
    }
    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c)
            width[c] = std::max(width[c], row[c].size());
    // The file left-aligned, the numbers right-aligned under their headings.
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            const std::string pad(width[c] - row[c].size(), ' ');
            line += c == 0 ? row[c] + pad : pad + row[c];
            if (c + 1 < kColumns)
                line += "  ";
        }
        out << line << '\n';
    }
}

} // namespace zebrin::scan
