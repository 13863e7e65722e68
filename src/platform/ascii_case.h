// ASCII letter case and blank trimming for names, keywords and protocol words.
//
// Only the 26 ASCII letters change case; every other byte (Windows-1252 letters included) stays as
// it is, whatever the C locale says, so a keyword or a name compares the same on every machine.
// Text the operator sorts or searches goes through the locale collation instead.
#pragma once

#include <string>
#include <string_view>

namespace zel {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);

// Equal when they differ at most in the case of ASCII letters.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Without the spaces and tabs at both ends.
std::string_view TrimBlanks(std::string_view text);
// Without the bytes up to and including the space (controls, CR, LF, tab) at both ends.
std::string_view TrimControls(std::string_view text);

}  // namespace zel
