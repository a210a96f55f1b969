/*
 * Converts whole strings between UTF-8 and UTF-16 by decoding one code point at a time and writing
 * it out in the other encoding. Both functions work without shared state and do not fail on bad
 * input: an undecodable unit is replaced and decoding resumes at the next one. Valid text
 * therefore survives a round trip, while malformed text does not come back as it was.
 */
#pragma once

// Conversions between the component model's UTF-16 strings and the UTF-8 of
// files, terminals and error messages. Malformed input becomes U+FFFD.

#include <string>
#include <string_view>

namespace vandrel::com {

inline std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string result;
    // UTF-16 needs no more units than UTF-8 has bytes, so this reservation is enough.
    result.reserve(text.size());
    size_t i = 0;
    // Checks the bounds before reading, so a sequence cut off at the end of the text is treated as
    // malformed.
    auto continuation = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // These defaults stand unless a branch accepts the sequence: one replacement character,
        // one byte consumed. The bytes E2 82 at the end of the text thus give two replacements.
        char32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0 && continuation(i + 1)) {
            code = ((lead & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
            char32_t candidate = ((lead & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            // Rejects overlong forms and encoded surrogates. E2 82 AC passes as 0x20AC.
            if (candidate >= 0x800 && (candidate < 0xD800 || candidate > 0xDFFF)) {
                code = candidate;
                length = 3;
            }
        } else if (lead >= 0xF0 && lead < 0xF5 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            char32_t candidate = ((lead & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6)
                | (text[i + 3] & 0x3Fu);
            if (candidate >= 0x10000 && candidate <= 0x10FFFF) {
                code = candidate;
                length = 4;
            }
        }
        if (code >= 0x10000) {
            // Splits the 20 bits left after the subtraction into a surrogate pair: 0x1F600 becomes
            // 0xF600, giving D83D and DE00.
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
        i += length;
    }
    return result;
}

inline std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low surrogate was used up with the high one; the loop's own increment then moves
            // past the pair.
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            // A surrogate without its partner has no UTF-8 form.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}

}
