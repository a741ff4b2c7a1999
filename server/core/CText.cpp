/*
 * Works on raw bytes and reads a character's UTF-8 length from its lead byte. The validity check
 * decodes fully, while the width count reads lead bytes alone, so it gives true widths only for
 * text that has passed the check.
 */
#include "core/CText.h"

#include <cctype>

namespace tolvsrv {

bool CText::validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A character cut off by the end of the string is refused before its missing bytes are
        // read.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: E4 B8 AD grows from 0x4 to 0x138 to 0x4E2D.
            cp = (cp << 6) | (cc & 0x3f);
        }
        // overlong forms, surrogates and values beyond the code space
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) {
            return false;
        }
        i += len;
    }
    return true;
}

int CText::nicknameWidth(const std::string& s) {
    int width = 0;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            width += 1;
            i += 1;
        } else if ((c & 0xe0) == 0xc0) {
            width += 1;
            i += 2;
        } else if ((c & 0xf0) == 0xe0) {
            width += 2;
            i += 3;
        } else if ((c & 0xf8) == 0xf0) {
            width += 2;
            i += 4;
        } else {
            // A stray continuation byte counts nothing, but the index still moves on so that the
            // loop ends.
            i += 1;
        }
    }
    return width;
}

std::string CText::lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace tolvsrv
