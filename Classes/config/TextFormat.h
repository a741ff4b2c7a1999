#pragma once

#include <string>
#include <variant>
#include <vector>

// Resource texts (tip.json, name.json) are never used as printf formats: a text is filled only
// when its conversions are exactly the ones the caller supplies, in order; otherwise it is
// shown as it stands. Arguments may come from the server (nicknames), so nothing in them is
// interpreted.
using TextArg = std::variant<long long, std::string>;

// `%d` takes an integer argument and `%s` a string one; `%%` is a literal percent sign. Any
// other conversion, a missing or extra one, or a type that does not match leaves the text as
// it is (with `%%` still shown as "%%", as the text holds no format the caller could trust).
std::string fillText(const std::string& text, const std::vector<TextArg>& args);

// The longest prefix of `text` of at most `maxBytes` bytes that does not split a UTF-8
// character.
std::string utf8Cut(const std::string& text, size_t maxBytes);
