#include "tune/CmcVariant.h"

#include "common/LittleEndian.h"

#include "tune/CmcPatterns.h"

#include <algorithm>
#include <array>

namespace zebrin {

namespace {

using ByteSpan = std::span<const std::uint8_t>;

// The stereo routine has no BASIC entry at PLAYER: three NOPs stand there, and its song start,
// the JMP at PLAYER+3, leads $315 bytes in. No routine of the other members starts so. Its frame,
// the JMP at PLAYER+6, leads to +$A60 in one build and +$A83 in another: that tells nothing more.
constexpr std::array<std::uint8_t, 3> kStereoEntry = {0xEA, 0xEA, 0xEA};
constexpr std::uint8_t kJmp = 0x4C;
constexpr std::int64_t kSongStartJump = 3;
constexpr int kStereoSongStart = 0x315;

// After each row the routine moves its row counter on. CMC masks it to 64 rows with
// `inx; txa; and #$3F`; CM3 compares it with 48 instead: `inx; cpx #$30`.
constexpr std::array<std::uint8_t, 3> kThreeQuarterWrap = {0xE8, 0xE0, 0x30};

// The 65-byte frequency table that instruments of type 3 play from. CMC's and CMR's share their
// first 21 bytes (00 00 00 00, then F2 E9 DA CE BF B6 AA A1 98 8F 89 80 7A 71 6B 65 5F) and differ
// in 35 of the rest. The run from byte 4 finds the table; three bytes well past byte 21 tell
// whose it is (byte 21 itself is CMR's $5C also in CMC routines that a program patched).
constexpr std::array<std::uint8_t, 17> kTableRun = {0xF2, 0xE9, 0xDA, 0xCE, 0xBF, 0xB6,
                                                    0xAA, 0xA1, 0x98, 0x8F, 0x89, 0x80,
                                                    0x7A, 0x71, 0x6B, 0x65, 0x5F};
constexpr std::int64_t kTableRunAt = 4;
struct TableByte {
    std::int64_t at;
    std::uint8_t cmc, cmr;
};
constexpr std::array<TableByte, 3> kTellingBytes = {
    {{24, 0x67, 0x4D}, {31, 0x43, 0x88}, {36, 0x33, 0x67}}};

ByteSpan routineBytes(ByteSpan image, const CmcReplayRoutine& r) {
    const auto size = static_cast<std::int64_t>(image.size());
    const std::int64_t first = std::clamp<std::int64_t>(r.first.value, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(r.first.value + r.length, first, size);
    return image.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
}

bool isStereo(ByteSpan routine, AtariAddress player) {
    if (routine.size() <= static_cast<std::size_t>(kSongStartJump + 2) ||
        !std::equal(kStereoEntry.begin(), kStereoEntry.end(), routine.begin()) ||
        routine[kSongStartJump] != kJmp)
        return false;
    const int target = wordAt(&routine[kSongStartJump + 1]);
    return target == player.wrappedBy(kStereoSongStart).value;
}

bool holds(ByteSpan routine, std::span<const std::uint8_t> run) {
    return std::search(routine.begin(), routine.end(), run.begin(), run.end()) != routine.end();
}

bool hasRzogTable(ByteSpan routine) {
    for (auto it = routine.begin();
         (it = std::search(it, routine.end(), kTableRun.begin(), kTableRun.end())) != routine.end();
         ++it) {
        const std::int64_t table = (it - routine.begin()) - kTableRunAt;
        int cmr = 0, cmc = 0;
        for (const TableByte& b : kTellingBytes) {
            const std::int64_t at = table + b.at;
            if (at < 0 || at >= static_cast<std::int64_t>(routine.size()))
                continue;
            const std::uint8_t v = routine[static_cast<std::size_t>(at)];
            cmr += v == b.cmr;
            cmc += v == b.cmc;
        }
        if (cmr > cmc)
            return true;
        if (cmc > cmr)
            return false;
    }
    return false;
}

// The rows of the pattern at `at`, when it ends with $FF before `end`; nothing otherwise.
std::optional<int> rowsBeforeEnd(ByteSpan image, std::int64_t at, std::int64_t end) {
    int rows = 0;
    for (std::int64_t p = at; p < end && rows <= cmc::kThreeQuarterRows; ++p) {
        const std::uint8_t b = image[static_cast<std::size_t>(p)];
        if (cmc::isPatternEnd(b))
            return b == cmc::kEndByte ? std::optional(rows) : std::nullopt;
        if (cmc::isPause(b))
            rows += cmc::pauseRows(b);
        else if (cmc::isNote(b))
            ++rows;
    }
    return std::nullopt;
}

} // namespace

namespace {

// Each member's names: as JSON and rows give it, its files' extension, as the tooltip says it.
struct VariantNames {
    CmcVariant variant;
    std::string_view name, extension, title;
};
constexpr VariantNames kVariantNames[] = {
    {CmcVariant::Cmc, "cmc", ".cmc", "CMC"}, {CmcVariant::Cm3, "cm3", ".cm3", "CM3"},
    {CmcVariant::Cmr, "cmr", ".cmr", "CMR"}, {CmcVariant::Dmc, "dmc", ".dmc", "DMC"},
    {CmcVariant::Cms, "cms", ".cms", "CMS"},
};

const VariantNames& namesOf(CmcVariant variant) {
    for (const VariantNames& n : kVariantNames)
        if (n.variant == variant)
            return n;
    return kVariantNames[0];
}

} // namespace

std::string_view variantName(CmcVariant variant) {
    return namesOf(variant).name;
}

std::string_view variantExtension(CmcVariant variant) {
    return namesOf(variant).extension;
}

std::string_view variantTitle(CmcVariant variant) {
    return namesOf(variant).title;
}

CmcVariant routineVariant(std::span<const std::uint8_t> image, const CmcReplayRoutine& routine) {
    const ByteSpan bytes = routineBytes(image, routine);
    // The stereo routine also wraps at 64 rows and holds CMC's table: its layout comes first.
    if (isStereo(bytes, routine.address))
        return CmcVariant::Cms;
    if (holds(bytes, kThreeQuarterWrap))
        return CmcVariant::Cm3;
    if (hasRzogTable(bytes))
        return CmcVariant::Cmr;
    return CmcVariant::Cmc;
}

CmcVariant variantAt(std::span<const std::uint8_t> image, const AddressMap& map,
                     AtariAddress player) {
    for (const MappedStretch& s : map.stretches) {
        const std::int64_t into = std::int64_t{player.value} - s.address.value;
        if (into < 0 || into >= s.length)
            continue;
        const std::int64_t length = std::min(s.length - into, kCmcReplayRoutineReach);
        return routineVariant(image, {s.offset + into, length, player});
    }
    return CmcVariant::Cmc;
}

bool holdsThreeQuarterPatterns(std::span<const std::uint8_t> whole, const CmcModule& module) {
    // The module's own bytes, from its first on.
    if (module.first.value < 0 || module.end().value > static_cast<std::int64_t>(whole.size()))
        return false;
    const std::span<const std::uint8_t> image = bytesOf(whole, module);
    const std::int64_t first = 0;
    const std::int64_t end = module.length;
    const std::int64_t fixed = cmc::fixedPartOf(module.layout);
    if (first < 0 || end - first < fixed)
        return false;
    const cmc::FixedPart f = cmc::readPatternEntries(image.data() + first, module.layout);
    int patterns = 0;
    for (int slot = 0; slot < cmc::kSlots; ++slot) {
        if (!f.present[static_cast<std::size_t>(slot)])
            continue;
        // Only the module's own patterns: a stale entry may point anywhere.
        const std::int64_t at = first + (f.address[static_cast<std::size_t>(slot)] -
                                         std::int64_t{module.address.value});
        if (at < first + fixed - 1 || at >= end)
            continue;
        if (rowsBeforeEnd(image, at, end) != cmc::kThreeQuarterRows)
            return false;
        ++patterns;
    }
    return patterns > 0;
}

TunePlay tunePlay(CmcVariant routine, bool threeQuarter, const SapTags* tags,
                  std::optional<int> fastplay) {
    TunePlay play{routine, tags ? tags->fastplay : fastplay};
    if (tags && tags->stereo)
        play.variant = CmcVariant::Cms;
    else if (routine == CmcVariant::Cmc && threeQuarter)
        play.variant = CmcVariant::Cm3;
    if (play.variant == CmcVariant::Cmc && play.fastplay == kDoublePlayScanlines)
        play.variant = CmcVariant::Dmc;
    if (play.variant == CmcVariant::Dmc && !play.fastplay)
        play.fastplay = kDoublePlayScanlines;
    return play;
}

int rowsPerPattern(CmcVariant variant) {
    return variant == CmcVariant::Cm3 ? cmc::kThreeQuarterRows : cmc::kPatternRows;
}

} // namespace zebrin
