/*
 * Turns file names and messages, which may hold arbitrary bytes, into text fit for a terminal row,
 * a log line or JSON. One strict UTF-8 decoder sits under the escaping, the width count and the
 * validity check: they walk the text by the length it returns and take 0 to mean a byte outside
 * any sequence. The JSON form rests on that check and falls back to base64, so that no byte is
 * lost.
 */
#include "scan/NameText.h"

#include <cwchar>

namespace zebrin::scan {

namespace {

// The length of the UTF-8 sequence at `at` and the code point it holds; 0 for bytes that are no
// sequence (a stray continuation byte, an overlong or cut-off sequence, a surrogate).
std::size_t utf8At(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The lead byte's high bits give the length and its low bits the start of the code: E2 82 AC
    // begins as 2, grows to 0x82 and ends as 0x20AC.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which could otherwise read past the end of the view.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // `min` is the smallest code that needs this length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Writes three digits even for small values, so that a digit following in the name cannot be taken
// into the escape: 0x1B gives \033.
void octal(std::string& out, unsigned char b) {
    out += '\\';
    out += static_cast<char>('0' + (b >> 6));
    out += static_cast<char>('0' + ((b >> 3) & 7));
    out += static_cast<char>('0' + (b & 7));
}

// A rough wcwidth for when the C library's knows no Unicode: the wide blocks of East Asian
// scripts count two, combining marks none.
std::size_t widthOf(char32_t c) {
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    // A negative width means not printable in the current locale; the ranges below decide then.
    if (w >= 0)
        return static_cast<std::size_t>(w);
    if (c >= 0x0300 && c <= 0x036F)
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
        (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

} // namespace

std::string escapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        char32_t code = 0;
        const std::size_t length = utf8At(name, at, code);
        const auto b = static_cast<unsigned char>(name[at]);
        // Only one byte is passed over, so a good sequence right after a bad byte is still found:
        // FF 61 gives \377a.
        if (length == 0) {
            octal(out, b);
            ++at;
            continue;
        }
        // Doubled, so that a backslash and an n in the name stay distinct from an escaped newline.
        if (code == '\\') {
            out += "\\\\";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code < 0x20 || code == 0x7F) {
            octal(out, b);
        } else if (code >= 0x80 && code < 0xA0) {
            // C1 controls: a terminal takes some of them as the start of an escape sequence.
            for (std::size_t i = 0; i < length; ++i)
                octal(out, static_cast<unsigned char>(name[at + i]));
        } else {
            out.append(name.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8At(text, at, code);
        width += length == 0 ? 1 : widthOf(code);
        at += length == 0 ? 1 : length;
    }
    return width;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8At(text, at, code);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes fill n + 1 digits and padding the rest: the single byte 4D makes the group
        // 4D0000, digits 19 and 16, thus TQ==.
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

nlohmann::json jsonName(std::string_view name) {
    // By default nlohmann::json throws when it dumps a string that is not UTF-8.
    if (isUtf8(name))
        return std::string(name);
    return {{"bytes", base64(name)}};
}

void sayAbout(std::ostream& log, std::string_view name, std::string_view text) {
    log << "zebrin-scan: " << escapedName(name) << ": " << escapedName(text) << '\n';
}

} // namespace zebrin::scan
