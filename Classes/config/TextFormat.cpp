/*
 * Fills resource texts from typed arguments and cuts strings at a UTF-8 character boundary.
 */
#include "config/TextFormat.h"

std::string fillText(const std::string& text, const std::vector<TextArg>& args) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= text.size()) return text;
        char conv = text[++i];
        if (conv == '%') {
            out.push_back('%');
            continue;
        }
        // Each mismatch returns the original text and drops what was built so far, so a
        // half-filled text is never shown.
        if (next >= args.size()) return text;
        const TextArg& arg = args[next++];
        if (conv == 'd' && std::holds_alternative<long long>(arg)) {
            out += std::to_string(std::get<long long>(arg));
        } else if (conv == 's' && std::holds_alternative<std::string>(arg)) {
            out += std::get<std::string>(arg);
        } else {
            return text;
        }
    }
    return next == args.size() ? out : text;
}

std::string utf8Cut(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // The text is longer than maxBytes here, so text[end] exists. With "a" and a two-byte
    // character cut at 2, index 2 is a continuation byte, end drops to 1 and "a" remains.
    size_t end = maxBytes;
    // step back over continuation bytes to the start of the character that would be split
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
