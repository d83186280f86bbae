#include "play/SapRenderer.h"

#include "common/Error.h"

#include <gme/gme.h>

#include <algorithm>
#include <string>

namespace zebrin {

namespace {

void ensure(gme_err_t error, const char* doing) {
    if (error)
        throw Error(std::string("The tune cannot be played: ") + doing + ": " + error);
}

} // namespace

SapRenderer::SapRenderer(std::span<const std::uint8_t> sap, int song, int sampleRate)
    : file_(sap.begin(), sap.end()) {
    ensure(gme_open_data(file_.data(), static_cast<long>(file_.size()), &emu_, sampleRate),
           "the SAP file");
    if (song < 1 || song > gme_track_count(emu_)) {
        gme_delete(emu_);
        throw Error("There is no song " + std::to_string(song) + " in this tune");
    }
    // A tune from memory has no known length: it plays until it is stopped, silences included.
    gme_set_autoload_playback_limit(emu_, 0);
    gme_ignore_silence(emu_, 1);
    if (const gme_err_t error = gme_start_track(emu_, song - 1)) {
        gme_delete(emu_);
        ensure(error, "the song");
    }
}

SapRenderer::~SapRenderer() {
    gme_delete(emu_);
}

void SapRenderer::render(std::span<std::int16_t> out) {
    // libgme takes an int count of samples: large spans go in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t at = 0; at < out.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, out.size() - at) & ~std::size_t{1};
        ensure(gme_play(emu_, static_cast<int>(n), out.data() + at), "rendering");
    }
}

int SapRenderer::songs() const {
    return gme_track_count(emu_);
}

std::vector<std::int16_t> renderSap(std::span<const std::uint8_t> sap, int song, int frames) {
    SapRenderer renderer(sap, song);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
    renderer.render(samples);
    return samples;
}

} // namespace zebrin
