/*
 * Pins down two text helpers with tables of cases: fillText, which fills a message's conversions
 * from typed arguments or leaves the message as it stands, and utf8Cut, which shortens a text to a
 * byte limit at a character border.
 */
#include <gtest/gtest.h>

#include "config/TextFormat.h"

namespace {

TEST(FillText, FillsOnlyTextsWhoseConversionsMatch) {
    struct Case {
        const char* text;
        std::vector<TextArg> args;
        const char* expected;
    };
    // Number, order and type of the arguments must all match the conversions. Otherwise the whole
    // text comes back unchanged, so "%d and %d" with one argument is not half filled.
    const Case cases[] = {
        {"Found %d gems!", {7LL}, "Found 7 gems!"},
        {"%s paid %d", {std::string("Ann"), -20LL}, "Ann paid -20"},
        {"no slots", {}, "no slots"},
        {"up 5%% now %d", {3LL}, "up 5% now 3"},
        {"%s", {std::string("%d %n %s")}, "%d %n %s"},             // arguments are not interpreted
        {"Found %d gems!", {std::string("x")}, "Found %d gems!"},  // wrong type: plain
        {"Found %s gems!", {7LL}, "Found %s gems!"},
        {"%d and %d", {1LL}, "%d and %d"},   // a conversion too many
        {"just %d", {1LL, 2LL}, "just %d"},  // an argument too many
        {"bad %n", {1LL}, "bad %n"},
        {"width %5d", {1LL}, "width %5d"},
        {"trailing %", {}, "trailing %"},
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillText(c.text, c.args), c.expected) << c.text;
}

TEST(Utf8Cut, NeverSplitsACharacter) {
    const std::string cjk = "\xE5\xA5\xBD\xE5\x9D\x8F";  // two three-byte characters
    struct Case {
        std::string text;
        size_t max;
        std::string expected;
    };
    // The limit counts bytes: 5 bytes hold only the first of two three-byte characters, and 2
    // bytes hold none.
    const Case cases[] = {
        {"hello", 10, "hello"},
        {"hello", 3, "hel"},
        {cjk, 6, cjk},
        {cjk, 5, cjk.substr(0, 3)},
        {cjk, 3, cjk.substr(0, 3)},
        {cjk, 2, ""},
        {"a" + cjk, 3, "a"},
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8Cut(c.text, c.max), c.expected) << c.text << " " << c.max;
}

}  // namespace
