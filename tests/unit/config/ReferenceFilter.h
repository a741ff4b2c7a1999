#pragma once

// The word check written out the slow, literal way: clean the text, cut it into characters,
// and look up ",word," in the raw list for every run of characters. The fast index must give
// exactly the same answers; this is what it is compared against.

#include <string>
#include <vector>

inline bool referenceContainsSensitive(const std::string& list, const std::string& text) {
    std::string cleaned;
    for (unsigned char c : text) {
        bool removed = (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                       (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
        if (!removed) cleaned.push_back(static_cast<char>(c));
    }
    std::vector<std::string> chars;
    for (size_t i = 0; i < cleaned.size();) {
        unsigned char c = static_cast<unsigned char>(cleaned[i]);
        size_t width = 0;
        if (c < 0x80)
            width = 1;
        else if ((c & 0xE0) == 0xC0)
            width = 2;
        else if ((c & 0xF0) == 0xE0)
            width = 3;
        else if ((c & 0xF8) == 0xF0)
            width = 4;
        if (width == 0) {
            ++i;
            continue;
        }
        chars.push_back(cleaned.substr(i, width));
        i += width;
    }
    for (size_t k = 0; k < chars.size(); ++k) {
        std::string s;
        for (size_t e = k; e < chars.size(); ++e) {
            s += chars[e];
            if (list.find("," + s + ",") != std::string::npos) return true;
        }
    }
    return false;
}
