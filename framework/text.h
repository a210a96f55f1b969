#pragma once

// Names, ProgIDs and keywords compared without case. Only the ASCII letters
// fold, whatever the locale, so a name matches the same way on every
// machine; a template so UTF-16 text from the component model compares in
// place.

#include <cstddef>
#include <string_view>

namespace vandrel::framework {

template<typename Char>
constexpr Char FoldAsciiCase(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template<typename Char>
constexpr bool EqualIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
            return false;
    }
    return true;
}

// Strings and literals convert to views only outside template deduction.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return EqualIgnoringAsciiCase<char>(a, b);
}

constexpr bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    return EqualIgnoringAsciiCase<char16_t>(a, b);
}

// A name, key or path with a NUL in it would be read only up to the NUL by
// everything that takes text as a C string: another name. Such text is
// refused where it enters, never cut.
constexpr bool ContainsNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

}
