// The level of the renderer's sound. libgme mixes the POKEY voices into 16 bits and clips there,
// so that loud tunes crackle; the renderer adds the voices up itself and lowers them before it
// clamps. No real tune reaches full scale, and the sound is otherwise libgme's own mix: the same
// song at the same pace and pitch, lowered by one factor throughout.
#include "play/SapRenderer.h"

#include "TestFiles.h"

#include <gme/gme.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zebrin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

constexpr int kFullScale = 32767;

long fullScaleSamples(const Samples& s) {
    return std::count_if(s.begin(), s.end(),
                         [](std::int16_t x) { return std::abs(x) >= kFullScale; });
}

int peakOf(const Samples& s) {
    int peak = 0;
    for (const std::int16_t x : s)
        peak = std::max(peak, std::abs(int{x}));
    return peak;
}

// libgme's own mix of song 1, as the library gives it: the reference.
Samples libgmeMix(std::span<const std::uint8_t> sap, int frames) {
    Music_Emu* emu = nullptr;
    EXPECT_EQ(gme_open_data(sap.data(), static_cast<long>(sap.size()), &emu, kSampleRate), nullptr);
    if (!emu)
        return {};
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);
    Samples mix(static_cast<std::size_t>(frames) * kChannels);
    EXPECT_EQ(gme_start_track(emu, 0), nullptr);
    EXPECT_EQ(gme_play(emu, static_cast<int>(mix.size()), mix.data()), nullptr);
    gme_delete(emu);
    return mix;
}

// The render against libgme's mix where that is not clipped: the one factor that best turns the
// mix into the render, and the largest distance of the render from the mix so lowered.
struct Fit {
    double factor = 0;
    double departure = 0;
};

Fit fitOf(const Samples& mix, const Samples& rendered) {
    double across = 0, squares = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        if (std::abs(mix[i]) < kFullScale) {
            across += double{1.0} * mix[i] * rendered[i];
            squares += double{1.0} * mix[i] * mix[i];
        }
    }
    Fit fit;
    fit.factor = squares > 0 ? across / squares : 0;
    for (std::size_t i = 0; i < mix.size(); ++i)
        if (std::abs(mix[i]) < kFullScale)
            fit.departure = std::max(fit.departure, std::abs(rendered[i] - fit.factor * mix[i]));
    return fit;
}

// A SAP file whose INIT writes `pokey` (register, value) and whose PLAYER does nothing: the
// voices sound as set for as long as the song plays.
Bytes heldSound(const std::vector<std::pair<int, int>>& pokey) {
    const std::string head = "SAP\r\nTYPE B\r\nINIT 2000\r\nPLAYER 2100\r\n";
    Bytes code = {0xA9, 0x03, 0x8D, 0x0F, 0xD2}; // LDA #3, STA SKCTL: POKEY out of its reset
    for (const auto& [reg, value] : pokey)       // LDA #value, STA $D2reg
        code.insert(code.end(), {0xA9, static_cast<std::uint8_t>(value), 0x8D,
                                 static_cast<std::uint8_t>(reg), 0xD2});
    code.push_back(0x60); // RTS
    code.resize(0x100, 0xEA);
    code.push_back(0x60); // PLAYER ($2100): RTS
    Bytes sap(head.begin(), head.end());
    const auto end = static_cast<unsigned>(0x2000 + code.size() - 1);
    sap.insert(sap.end(), {0xFF, 0xFF, 0x00, 0x20, static_cast<std::uint8_t>(end & 0xFF),
                           static_cast<std::uint8_t>(end >> 8)});
    sap.insert(sap.end(), code.begin(), code.end());
    return sap;
}

// POKEY's registers: AUDF1 and AUDC1 at 0 and 1, the other voices' after them, AUDCTL at 8.
constexpr int kAudctl = 8;
std::vector<std::pair<int, int>> voices(int count, int audc, int audf) {
    std::vector<std::pair<int, int>> regs;
    for (int v = 0; v < count; ++v) {
        regs.emplace_back(2 * v, audf);
        regs.emplace_back(2 * v + 1, audc);
    }
    return regs;
}

// Sounds held from the start, made the ways POKEY makes them: each renders below full scale, and
// as libgme's mix lowered by the same factor as every other sound, where the mix has not clipped.
TEST(RenderLevel, HeldSoundsAreLibgmesMixLowered) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pokey;
        bool mixClips; // libgme's mix of it reaches full scale
    };
    auto highPass = voices(1, 0xAF, 0x40);
    highPass.insert(highPass.end(), {{kAudctl, 0x04}, {4, 0x43}, {5, 0xA8}});
    auto joined = std::vector<std::pair<int, int>>{{kAudctl, 0x50}, {0, 0x40}, {1, 0xA0}, {2, 0x10},
                                                   {3, 0xAF},       {6, 0x01}, {7, 0xAA}};
    auto noise = std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x8F}, {2, 0x30},
                                                  {3, 0x2F}, {4, 0x20}, {5, 0x0C}};
    const Case cases[] = {
        {"one pure tone at the loudest", voices(1, 0xAF, 0x40), false},
        {"four pure tones of one note at volume 12", voices(4, 0xAC, 0x40), true},
        {"four low pure tones at volume 12", voices(4, 0xAC, 0xFF), true},
        {"four voices of volume alone, 12 each", voices(4, 0x1C, 0x40), true},
        {"noise and pure tones together", noise, true},
        {"a tone high-passed by the third voice", highPass, false},
        {"voices joined in pairs, clocked at 1.79 MHz", joined, false},
    };
    const int frames = 2 * kSampleRate;
    double firstFactor = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes sap = heldSound(c.pokey);
        const Samples mix = libgmeMix(sap, frames);
        const Samples rendered = renderSap(sap, 1, frames);
        ASSERT_EQ(rendered.size(), mix.size());
        EXPECT_EQ(fullScaleSamples(mix) > 0, c.mixClips) << "what the case is made to show";
        EXPECT_EQ(fullScaleSamples(rendered), 0) << "peak " << peakOf(rendered);
        EXPECT_GT(peakOf(rendered), 4000) << "it sounds";
        const Fit fit = fitOf(mix, rendered);
        if (firstFactor == 0)
            firstFactor = fit.factor;
        EXPECT_LT(fit.factor, 0.9) << "lowered";
        EXPECT_NEAR(fit.factor, firstFactor, firstFactor * 0.002) << "by one factor";
        EXPECT_LE(fit.departure, 3.0) << "otherwise the mix";
        if (c.mixClips) { // where the mix was clamped the render goes on past the clamp's level
            EXPECT_GT(peakOf(rendered), fit.factor * kFullScale + 100) << "no flat top";
        }
    }
}

// Four voices at full volume, one note in phase, add up past full scale even lowered: there the
// sound is held at full scale on the side it goes to, and never wraps round to the other.
TEST(RenderLevel, ASumPastFullScaleIsHeldThere) {
    const Bytes sap = heldSound(voices(4, 0xAF, 0x40));
    const int frames = kSampleRate / 2;
    const Samples mix = libgmeMix(sap, frames);
    const Samples rendered = renderSap(sap, 1, frames);
    ASSERT_EQ(rendered.size(), mix.size());
    EXPECT_GT(fullScaleSamples(rendered), 0) << "what the case is made to show";
    // libgme's own mix clamps where it clips: the side each loud sample lies on.
    long loud = 0, turned = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        if (std::abs(mix[i]) < kFullScale / 4)
            continue;
        ++loud;
        turned += (mix[i] > 0) != (rendered[i] > 0) ? 1 : 0;
    }
    EXPECT_GT(loud, 0);
    EXPECT_EQ(turned, 0) << "of " << loud << " loud samples";
}

// The render in pieces of any size is the render at once, and two renderers of one song give
// the same samples.
TEST(RenderLevel, PiecesAndRepeatsRenderTheSame) {
    const Bytes sap = heldSound(voices(4, 0xAA, 0x30));
    const int frames = kSampleRate;
    const Samples whole = renderSap(sap, 1, frames);
    SapRenderer renderer(sap, 1);
    Samples pieced(whole.size());
    for (std::size_t at = 0, piece = 2; at < pieced.size(); at += piece, piece = piece * 3 + 2) {
        piece = std::min(piece, pieced.size() - at);
        renderer.render(std::span<std::int16_t>(pieced).subspan(at, piece));
    }
    EXPECT_TRUE(pieced == whole);
    EXPECT_TRUE(renderSap(sap, 1, frames) == whole);
}

// The real SAP files of the family: the first seconds of each, loud ones among them where
// libgme's mix clips. None reaches full scale, nor is flattened at a lower level where the mix
// was; each is the mix lowered by one factor; the loudest comes near full scale still, lowered
// no more than they need.
TEST(RenderLevel, NoRealTuneReachesFullScale) {
    const auto family = test::fixturesDir("cmc-family");
    if (!family || !fs::is_directory(*family / "saps"))
        GTEST_SKIP() << "no SAP files of real tunes (cmc-family/saps) on this machine";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(*family / "saps"))
        if (entry.path().extension() == ".sap")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    const int frames = 3 * kSampleRate;
    int mixClipped = 0, loudest = 0;
    std::vector<std::string> clipped;
    std::vector<double> factors;
    double departure = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Bytes sap = test::readFile(file);
        const Samples mix = libgmeMix(sap, frames);
        const Samples rendered = renderSap(sap, 1, frames);
        ASSERT_EQ(rendered.size(), mix.size());
        if (const long n = fullScaleSamples(rendered))
            clipped.push_back(file.filename().string() + " (" + std::to_string(n) + ")");
        loudest = std::max(loudest, peakOf(rendered));
        const Fit fit = fitOf(mix, rendered);
        if (fullScaleSamples(mix) > 0) {
            ++mixClipped;
            // Where the mix was clamped the render goes on past the clamp's level.
            EXPECT_GT(peakOf(rendered), fit.factor * kFullScale + 100) << "no flat top";
        }
        if (fit.factor > 0) // not silent
            factors.push_back(fit.factor);
        departure = std::max(departure, fit.departure);
    }
    ASSERT_GT(mixClipped, 0) << "tunes loud enough to clip libgme's mix";
    std::string names;
    for (const std::string& name : clipped)
        names += "\n  " + name;
    EXPECT_TRUE(clipped.empty()) << clipped.size() << " of " << files.size()
                                 << " reach full scale:" << names;
    ASSERT_FALSE(factors.empty());
    const auto [low, high] = std::minmax_element(factors.begin(), factors.end());
    EXPECT_LT(*high, 0.9);
    EXPECT_LT(*high - *low, *high * 0.002) << "one factor for every tune";
    EXPECT_LE(departure, 3.0);
    EXPECT_GT(loudest, kFullScale * std::pow(10.0, -4.0 / 20)) << "within 4 dB of full scale";
}

} // namespace
} // namespace zebrin
