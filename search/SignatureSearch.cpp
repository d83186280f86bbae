#include "search/SignatureSearch.h"

#include <cstring>

namespace zebrin {

std::vector<std::int32_t> findSignature(std::string_view text, std::string_view signature) {
    std::vector<std::int32_t> found;
    if (signature.size() < 4)
        return found;
    const char first = signature[0];
    const char* const data = text.data();
    const std::size_t n = text.size();

    // Equivalent to stepping the four-state matcher one character at a time: the state can
    // only leave 0 on the first signature character, so jump there with memchr; a mismatch
    // in states 1 to 3 consumes the mismatching character, so the next search starts after it.
    std::size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(data + i, first, n - i);
        if (hit == nullptr)
            break;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        std::size_t j = 1;
        while (j < 4 && k + j < n && data[k + j] == signature[j])
            ++j;
        if (j == 4) {
            found.push_back(static_cast<std::int32_t>(k));
            i = k + 4;
        } else {
            i = k + j + 1;
        }
    }
    return found;
}

std::vector<std::int32_t> tunePositions(std::string_view viewText, TuneFormat format,
                                        std::string_view customSignature) {
    const std::string_view signature =
        format == TuneFormat::Other ? customSignature : kCmcSignature;
    std::vector<std::int32_t> positions = findSignature(viewText, signature);
    // CMC 2.0 lists the byte before the signature.
    if (format == TuneFormat::Cmc20)
        for (auto& p : positions)
            --p;
    return positions;
}

} // namespace zebrin
