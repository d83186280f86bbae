#include "search/SignatureSearch.h"

#include <cstring>

namespace zebrin {

namespace {

// "cmc " as a little-endian word, and the mask that drops bit 7 of each byte.
constexpr std::uint32_t kCmcSignatureWord = 0x20636D63;
constexpr std::uint32_t kWithoutBit7 = 0x7F7F7F7F;

// The four-state matcher, stepped from one first character to the next: the state can only
// leave 0 on signature character 0, so everything between two of them is skipped at once.
// A mismatch in states 1 to 3 consumes the mismatching character, so the scan goes on after it.
// Each occurrence's first offset goes to `found`.
template <typename Found> class Matcher {
public:
    Matcher(std::string_view text, std::string_view signature, Found found)
        : data_(text.data()), n_(text.size()), sig_(signature.data()), found_(found) {}

    void run() {
        std::size_t i = 0;
        while (i < n_) {
            // Dense first characters cost no library call.
            if (data_[i] == sig_[0]) {
                i = matchAt(i);
                continue;
            }
            const void* hit = std::memchr(data_ + i + 1, sig_[0], n_ - i - 1);
            if (hit == nullptr)
                break;
            i = matchAt(static_cast<std::size_t>(static_cast<const char*>(hit) - data_));
        }
    }

private:
    // Runs the matcher from state 0 at offset k, which holds signature character 0; returns the
    // offset at which the state is 0 again.
    std::size_t matchAt(std::size_t k) {
        std::size_t j = 1;
        while (j < 4 && k + j < n_ && data_[k + j] == sig_[j])
            ++j;
        if (j < 4)
            return k + j + 1;
        found_(static_cast<std::int32_t>(k));
        return k + 4;
    }

    const char* data_;
    std::size_t n_;
    const char* sig_;
    Found found_;
};

template <typename Found>
void forEachSignature(std::string_view text, std::string_view signature, Found found) {
    if (signature.size() >= 4)
        Matcher<Found>(text, signature, found).run();
}

} // namespace

std::vector<std::int32_t> findSignature(std::string_view text, std::string_view signature) {
    std::vector<std::int32_t> found;
    forEachSignature(text, signature, [&found](std::int32_t at) { found.push_back(at); });
    return found;
}

PositionStore tunePositions(std::string_view viewText, TuneFormat format,
                            std::string_view customSignature) {
    const std::string_view signature =
        format == TuneFormat::Other ? customSignature : kCmcSignature;
    // CMC 2.0 lists the byte before the signature.
    const std::int32_t shift = format == TuneFormat::Cmc20 ? -1 : 0;
    PositionStore positions;
    forEachSignature(viewText, signature,
                     [&positions, shift](std::int32_t at) { positions.push_back(at + shift); });
    return positions;
}

bool cmcSignatureAt(std::span<const std::uint8_t> image, std::size_t at) {
    if (at > image.size() || image.size() - at < 4)
        return false;
    std::uint32_t word = 0;
    std::memcpy(&word, image.data() + at, 4);
    return (word & kWithoutBit7) == kCmcSignatureWord;
}

} // namespace zebrin
