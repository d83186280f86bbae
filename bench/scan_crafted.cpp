// zebrin-scan on files made to cost it memory: a SpartaDOS disk whose entries all name one sparse
// 16 MiB file, the same with 2,000 entries, a zip of 100 such disks, a zip of six zips that each
// unpack to 1 GiB, and a disk claiming a million sectors with 700,000 entries. Each benchmark
// runs `zebrin-scan --members` and then a scan on one file as a process and reports its peak
// resident memory, the figure the budget is there to bound.
#include "SpartaMaker.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zebrin::test::SpartaWriter;

constexpr std::uint64_t kMiB = 1024 * 1024;

// `prefix` and the number: appended, not added, as GCC 12 warns of an overlap that cannot happen
// in `"F" + std::to_string(n)` (-Wrestrict).
std::string numbered(const char* prefix, long n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A zip of entries whose bytes `fill` writes block by block, deflated, written to `path`.
struct ZipEntry {
    std::string name;
    std::uint64_t size;
    std::function<void(archive*)> write;
};

void writeZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=deflate");
    archive_write_open_filename(a, path.c_str());
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.size));
        archive_write_header(a, entry);
        e.write(a);
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

ZipEntry bytesEntry(std::string name, const Bytes& bytes) {
    return {std::move(name), bytes.size(),
            [&bytes](archive* a) { archive_write_data(a, bytes.data(), bytes.size()); }};
}

ZipEntry zerosEntry(std::string name, std::uint64_t size) {
    return {std::move(name), size, [size](archive* a) {
                const Bytes zeros(kMiB, 0);
                for (std::uint64_t done = 0; done < size; done += zeros.size())
                    archive_write_data(a, zeros.data(), zeros.size());
            }};
}

// A disk of 256-byte sectors whose `entries` all name one file of 16 MiB, every data sector of
// it a hole but its last.
Bytes sparseDisk(int entries, int sectors) {
    SpartaWriter w(256, sectors);
    const int dirSectors = (23 * (entries + 1) + 255) / 256 + 1;
    std::vector<int> dir;
    for (int k = 0; k < dirSectors; ++k)
        dir.push_back(w.reserve());
    const std::size_t slots = 16 * kMiB / 256;
    std::set<std::size_t> holes;
    for (std::size_t k = 0; k + 1 < slots; ++k)
        holes.insert(k);
    const auto file = w.writeFile(Bytes(16 * kMiB - 1, 0x55), {}, holes);
    std::vector<SpartaWriter::Entry> list;
    for (int k = 0; k < entries; ++k)
        list.push_back({0x08, file.map, 16 * kMiB - 1, numbered("F", 100000 + k), "DAT"});
    w.setMainDirectory(w.writeDirectory(list, 0, dir).map);
    return w.atr();
}

// A disk whose header claims a million sectors, its directory 700,000 entries naming one file.
Bytes manyEntriesDisk() {
    constexpr int kEntries = 700000;
    SpartaWriter w(256, 65535);
    const auto file = w.writeFile(Bytes(300, 0x11));
    std::vector<SpartaWriter::Entry> list;
    list.reserve(kEntries);
    for (int k = 0; k < kEntries; ++k)
        list.push_back({0x08, file.map, 300, numbered("F", 1000000 + k).erase(1, 1), "DAT"});
    w.setMainDirectory(w.writeDirectory(list, 0, {}).map);
    Bytes atr = w.atr();
    atr.resize(16 + std::size_t{1000000} * 256 - 384, 0);
    const std::size_t units = (atr.size() - 16) / 16;
    atr[2] = static_cast<std::uint8_t>(units);
    atr[3] = static_cast<std::uint8_t>(units >> 8);
    atr[6] = static_cast<std::uint8_t>(units >> 16);
    return atr;
}

struct Crafted {
    fs::path root = fs::temp_directory_path() / "zebrin-crafted-bench";
    fs::path sparse100 = root / "sparse100.atr";
    fs::path sparse2000 = root / "sparse2000.atr";
    fs::path disks100 = root / "disks100.zip";
    fs::path bombs = root / "bombs.zip";
    fs::path manyEntries = root / "entries700k.atr";

    Crafted() {
        fs::create_directories(root);
        const Bytes disk = sparseDisk(100, 1100);
        if (!fs::exists(sparse100))
            writeBytes(sparse100, disk);
        if (!fs::exists(sparse2000))
            writeBytes(sparse2000, sparseDisk(2000, 1300));
        if (!fs::exists(disks100)) {
            std::vector<ZipEntry> entries;
            for (int k = 0; k < 100; ++k)
                entries.push_back(bytesEntry(numbered("D", k) + ".ATR", disk));
            writeZip(disks100, entries);
        }
        if (!fs::exists(bombs)) {
            const fs::path bomb = root / "bomb.zip";
            writeZip(bomb, {zerosEntry("ZEROS", std::uint64_t{1} << 30)});
            std::ifstream in(bomb, std::ios::binary);
            const Bytes one((std::istreambuf_iterator<char>(in)), {});
            std::vector<ZipEntry> six;
            for (int k = 0; k < 6; ++k)
                six.push_back(bytesEntry(numbered("BOMB", k) + ".ZIP", one));
            writeZip(bombs, six);
        }
        if (!fs::exists(manyEntries))
            writeBytes(manyEntries, manyEntriesDisk());
    }
};

const Crafted& crafted() {
    static const Crafted c;
    return c;
}

// Runs zebrin-scan with `args` and its output thrown away; its peak resident memory in MiB.
double peakOfScan(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string program = ZEBRIN_SCAN;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void scanCrafted(benchmark::State& state, fs::path Crafted::*file) {
    const fs::path& path = crafted().*file;
    double members = 0;
    double scan = 0;
    for (auto _ : state) {
        members = peakOfScan({"--members", path.string()});
        scan = peakOfScan({"-q", path.string()});
    }
    state.counters["members_peak_MiB"] = members;
    state.counters["scan_peak_MiB"] = scan;
}

// One run each: the figure is a peak, not a time.
void registerCrafted() {
    const std::pair<const char*, fs::path Crafted::*> files[] = {
        {"Sparse100", &Crafted::sparse100},          {"Sparse2000", &Crafted::sparse2000},
        {"ZipOf100SparseDisks", &Crafted::disks100}, {"SixNestedBombs", &Crafted::bombs},
        {"Entries700k", &Crafted::manyEntries},
    };
    for (const auto& [name, file] : files)
        benchmark::RegisterBenchmark((std::string("scanCrafted/") + name).c_str(), scanCrafted,
                                     file)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}
const bool kRegistered = (registerCrafted(), true);

} // namespace
