#include "play/SapRenderer.h"

#include "common/Error.h"

#include <gme/gme.h>

#include <algorithm>
#include <limits>
#include <string>

namespace zebrin {

namespace {

// Samples rendered at a time by each voice's emulator: a few of the Atari's frames.
constexpr std::size_t kPiece = 8192;

void ensure(gme_err_t error, const char* doing) {
    if (error)
        throw Error(std::string("The tune cannot be played: ") + doing + ": " + error);
}

// An emulator of `sap` at the start of song `song`, every voice but `voice` muted (none where
// `voice` is negative).
Music_Emu* openSong(std::span<const std::uint8_t> sap, int song, int sampleRate, int voice) {
    Music_Emu* emu = nullptr;
    ensure(gme_open_data(sap.data(), static_cast<long>(sap.size()), &emu, sampleRate),
           "the SAP file");
    if (song < 1 || song > gme_track_count(emu)) {
        gme_delete(emu);
        throw Error("There is no song " + std::to_string(song) + " in this tune");
    }
    // A tune from memory has no known length: it plays until it is stopped, silences included.
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);
    if (voice >= 0)
        gme_mute_voices(emu, ~(1 << voice));
    if (const gme_err_t error = gme_start_track(emu, song - 1)) {
        gme_delete(emu);
        ensure(error, "the song");
    }
    return emu;
}

std::int16_t lowered(std::int32_t sum) {
    // Rounded to the nearest, halves away from zero, so that silence stays 0 and the sound is
    // lowered alike on both sides.
    const std::int64_t scaled = std::int64_t{sum} * kRenderGain;
    const std::int64_t half = std::int64_t{1} << 15;
    const std::int64_t value = scaled >= 0 ? (scaled + half) >> 16 : -((half - scaled) >> 16);
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

} // namespace

SapRenderer::SapRenderer(std::span<const std::uint8_t> sap, int song, int sampleRate)
    : file_(sap.begin(), sap.end()) {
    Music_Emu* whole = openSong(file_, song, sampleRate, -1);
    const int count = gme_voice_count(whole);
    if (count < 1) {
        voices_.push_back(whole); // nothing to part: libgme's mix as it is
    } else {
        gme_delete(whole);
    }
    try {
        for (int voice = 0; voice < count; ++voice)
            voices_.push_back(openSong(file_, song, sampleRate, voice));
    } catch (...) {
        for (Music_Emu* emu : voices_)
            gme_delete(emu);
        throw;
    }
    voice_.resize(kPiece);
    mix_.resize(kPiece);
}

SapRenderer::~SapRenderer() {
    for (Music_Emu* emu : voices_)
        gme_delete(emu);
}

void SapRenderer::render(std::span<std::int16_t> out) {
    for (std::size_t at = 0; at < out.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, out.size() - at) & ~std::size_t{1};
        std::fill_n(mix_.begin(), n, 0);
        for (Music_Emu* emu : voices_) {
            ensure(gme_play(emu, static_cast<int>(n), voice_.data()), "rendering");
            for (std::size_t i = 0; i < n; ++i)
                mix_[i] += voice_[i];
        }
        std::transform(mix_.begin(), mix_.begin() + static_cast<std::ptrdiff_t>(n),
                       out.begin() + static_cast<std::ptrdiff_t>(at), lowered);
    }
}

int SapRenderer::songs() const {
    return gme_track_count(voices_.front());
}

std::vector<std::int16_t> renderSap(std::span<const std::uint8_t> sap, int song, int frames) {
    SapRenderer renderer(sap, song);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
    renderer.render(samples);
    return samples;
}

} // namespace zebrin
