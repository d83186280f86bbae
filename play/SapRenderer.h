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

// The level of the sound against libgme's own mix, in 1/65536: 0.54, -5.35 dB. libgme's mix
// reaches past 16 bits in most real tunes and clips there; lowered by this much, the loudest of
// them measured (every song of each for two minutes) peaks just short of full scale.
inline constexpr std::int32_t kRenderGain = 35389;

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
    std::vector<std::uint8_t> file_; // kept for the emulators, which may read it as they play
    // One emulator for each POKEY voice, the other voices muted: libgme clamps its mix to 16
    // bits, and one voice alone never reaches that, so the voices are added up here, lowered
    // and only then clamped.
    std::vector<Music_Emu*> voices_;
    std::vector<std::int16_t> voice_;
    std::vector<std::int32_t> mix_;
};

// The first `frames` frames of song `song` of `sap`, interleaved.
[[nodiscard]] std::vector<std::int16_t> renderSap(std::span<const std::uint8_t> sap, int song,
                                                  int frames);

} // namespace zebrin
