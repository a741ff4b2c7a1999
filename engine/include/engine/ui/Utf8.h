#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine::ui {

// Text lengths are counted in characters (code points), never in bytes. A malformed byte
// counts as one character of its own, so no input can make these loop or overrun.
std::size_t utf8Length(const std::string& s);
// The first n characters of s.
std::string utf8Prefix(const std::string& s, std::size_t n);
// s without its last character.
std::string utf8DropLast(const std::string& s);
// s split into its characters.
std::vector<std::string> utf8Chars(const std::string& s);

}  // namespace engine::ui
