/*
 * Splits, counts and cuts UTF-8 strings by character. The functions all step with charBytes, which
 * advances at least one byte, so malformed input is walked through to its end and lengths,
 * prefixes and splits agree with one another.
 */
#include "engine/ui/Utf8.h"

namespace engine::ui {

namespace {
// Bytes taken by the character that starts at s[i] (1 for a malformed lead or a cut tail).
std::size_t charBytes(const std::string& s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    // Bytes that cannot lead a sequence, such as 0x80 to 0xC1 or 0xF5 and above, keep a length of
    // 1.
    if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
    } else if (c >= 0xE0) {
        n = c <= 0xEF ? 3 : 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    }
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}
}  // namespace

std::size_t utf8Length(const std::string& s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i += charBytes(s, i))
        ++count;
    return count;
}

// A count beyond the end returns the whole string.
std::string utf8Prefix(const std::string& s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k)
        i += charBytes(s, i);
    return s.substr(0, i);
}

// Walks from the front to find where the last character starts: "né" is cut at byte 1.
std::string utf8DropLast(const std::string& s) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); i += charBytes(s, i))
        last = i;
    return s.substr(0, s.empty() ? 0 : last);
}

std::vector<std::string> utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = charBytes(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace engine::ui
