// A SAP file's song as sound: 16-bit stereo samples rendered by libgme's 6502 and POKEY
// emulation, with no device. The window feeds them to its audio output; tests compare them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct Music_Emu;

namespace zebrin {

inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;

class SapRenderer {
public:
    // Song `song` (1 = the first) of the SAP file `sap`. Throws Error when libgme refuses the
    // file or the song.
    SapRenderer(std::span<const std::uint8_t> sap, int song, int sampleRate = kSampleRate);
    ~SapRenderer();
    SapRenderer(const SapRenderer&) = delete;
    SapRenderer& operator=(const SapRenderer&) = delete;

    // The next samples, left and right interleaved; `out` holds whole frames of both. The song
    // plays on for as long as it is asked, through silences and loops alike.
    void render(std::span<std::int16_t> out);

    [[nodiscard]] int songs() const;

private:
    std::vector<std::uint8_t> file_; // kept for the emulator, which may read it as it plays
    Music_Emu* emu_ = nullptr;
};

// The first `frames` frames of song `song` of `sap`, interleaved.
[[nodiscard]] std::vector<std::int16_t> renderSap(std::span<const std::uint8_t> sap, int song,
                                                  int frames);

} // namespace zebrin
