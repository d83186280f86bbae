// Arbitrary view texts, signatures and formats: the search lists what a plain four-state matcher
// finds, in increasing order, and reads nothing outside the text or the signature.
#include "FuzzCheck.h"
#include "search/SignatureSearch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using zebrin::TuneFormat;

// A copy in a buffer of exactly its size, so that a read past its end is caught.
class ExactBuffer {
public:
    explicit ExactBuffer(const std::vector<char>& bytes)
        : size_(bytes.size()), data_(new char[bytes.size()]) {
        if (size_ != 0)
            std::memcpy(data_.get(), bytes.data(), size_);
    }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

// One character at a time: the state counts the signature characters matched so far, a mismatch
// returns it to 0 without testing that character again.
std::vector<std::int32_t> reference(std::string_view text, std::string_view sig) {
    std::vector<std::int32_t> found;
    if (sig.size() < 4)
        return found;
    std::size_t state = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        state = text[k] == sig[state] ? state + 1 : 0;
        if (state == 4) {
            found.push_back(static_cast<std::int32_t>(k - 3));
            state = 0;
        }
    }
    return found;
}

std::vector<char> consumeChars(FuzzedDataProvider& in, std::size_t maxLength, bool dense) {
    std::vector<char> bytes;
    if (maxLength == SIZE_MAX) {
        const auto rest = in.ConsumeRemainingBytes<char>();
        bytes.assign(rest.begin(), rest.end());
    } else {
        const std::string s = in.ConsumeRandomLengthString(maxLength);
        bytes.assign(s.begin(), s.end());
    }
    // A tiny alphabet makes partial matches and neighbouring occurrences common.
    if (dense)
        for (char& c : bytes)
            c = "cm _"[static_cast<unsigned char>(c) & 3];
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const TuneFormat format =
        in.PickValueInArray({TuneFormat::Cmc20, TuneFormat::Cmc21aTR, TuneFormat::Other});
    const bool dense = in.ConsumeBool();
    const ExactBuffer custom(consumeChars(in, 8, dense));
    const ExactBuffer text(consumeChars(in, SIZE_MAX, dense));

    const std::string_view signature =
        format == TuneFormat::Other ? custom.view() : std::string_view("cmc ");
    const std::vector<std::int32_t> occurrences = zebrin::findSignature(text.view(), signature);
    CHECK(occurrences == reference(text.view(), signature));
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        const auto m = static_cast<std::size_t>(occurrences[i]);
        CHECK(m + 4 <= text.view().size());
        CHECK(text.view().substr(m, 4) == signature.substr(0, 4));
        CHECK(i == 0 || occurrences[i] >= occurrences[i - 1] + 4);
    }

    const std::vector<std::int32_t> positions =
        zebrin::tunePositions(text.view(), format, custom.view()).toVector();
    CHECK(positions.size() == occurrences.size());
    const std::int32_t shift = format == TuneFormat::Cmc20 ? -1 : 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        CHECK(positions[i] == occurrences[i] + shift);
        CHECK(i == 0 || positions[i] > positions[i - 1]);
    }
    return 0;
}
