#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Utf8.h"

using namespace engine::ui;

TEST(Utf8Test, CountsCharactersOfEveryWidth) {
    struct Case {
        std::string s;
        std::size_t chars;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf\xC3\xA9", 4},               // é: two bytes
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2},  // 日本: three bytes each
        {"\xF0\x9F\x8E\xB2!", 2},         // a four-byte character
        {"\xFF\xFE", 2},                  // bytes that start nothing
        {"\xE6\x97", 2},                  // a cut-off character: each byte counts
        {"a\xC3", 2},                     // a lead byte at the very end
        {"\xC0\xAF", 2},                  // an overlong form is not one character
        {"\xE6\x41\x42", 3},              // a lead byte followed by plain letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Length(c.s), c.chars) << c.s;
}

TEST(Utf8Test, PrefixAndDropLastNeverSplitACharacter) {
    const std::string s = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB2";  // a é 日 🎲
    EXPECT_EQ(utf8Prefix(s, 0), "");
    EXPECT_EQ(utf8Prefix(s, 2), "a\xC3\xA9");
    EXPECT_EQ(utf8Prefix(s, 3), "a\xC3\xA9\xE6\x97\xA5");
    EXPECT_EQ(utf8Prefix(s, 99), s);
    EXPECT_EQ(utf8DropLast(s), "a\xC3\xA9\xE6\x97\xA5");
    EXPECT_EQ(utf8DropLast("a"), "");
    EXPECT_EQ(utf8DropLast(""), "");
    EXPECT_EQ(utf8DropLast("ab\xE6\x97"), "ab\xE6") << "broken bytes go one at a time";
    EXPECT_EQ(utf8Chars(s),
              (std::vector<std::string>{"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x8E\xB2"}));
}
