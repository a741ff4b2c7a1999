#include <gtest/gtest.h>

#include <random>

#include "ReferenceFilter.h"
#include "config/CSensitiveIndex.h"

namespace {

bool check(const std::string& list, const std::string& text) {
    CSensitiveIndex index;
    index.build(list);
    return index.contains(text);
}

struct Case {
    const char* list;
    const char* text;
    bool expected;
};

TEST(CSensitiveIndex, MatchesTheDefinedResults) {
    const Case cases[] = {
        {",abc,", "xabcx", true},
        {",abc,", "a-b c", true},  // punctuation and blanks are removed first
        {",abc,", "ABC", false},   // bytes compare, so case matters
        {",abc,", "ab", false},    // only whole listed words
        {",abc,", "", false},
        {",abc,", " -.,!?[]{}", false},
        {"abc,def,", "abc", false},  // no leading comma: the first word never matches
        {"abc,def,", "def", true},
        {",abc,def", "def", false},  // nor the last without a trailing comma
        {"", "abc", false},
        {",,", "abc", false},
        {",a b,", "ab", false},  // a listed word holding a removed character never matches
        {",a b,", "a b", false},
        {",\xE5\x9D\x8F,", "\xE5\xA5\xBD\xE5\x9D\x8F\xE4\xBA\xBA", true},  // CJK inside a text
        {",\xE5\x9D\x8F,", "\xE5\xA5\xBD\xE5\x9D", false},
        {",\xF0\x9F\x98\x80,", "hi \xF0\x9F\x98\x80!", true},  // four-byte character
        {",ab,",
         "a\x80"
         "b",
         true},  // a stray continuation byte is skipped
        {",ab,",
         "a\xF8"
         "b",
         true},
        {",\xC3"
         "a,",
         "\xC3"
         "a",
         true},  // a lead byte takes the next byte whatever it is
        {",a,",
         "\xC3"
         "a",
         false},                            // ... so the 'a' is not a character of its own
        {",\xE4\x80,", "x\xE4\x80", true},  // a cut-short character at the end
        {",1,", "a1", true},                // digits stay
        {",\x01,", "\x01", true},           // control bytes stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.list, c.text), c.expected) << "list=" << c.list << " text=" << c.text;
        EXPECT_EQ(referenceContainsSensitive(c.list, c.text), c.expected)
            << "reference, list=" << c.list << " text=" << c.text;
    }
}

TEST(CSensitiveIndex, LongTextsAreHandled) {
    std::string text(100000, 'x');
    EXPECT_FALSE(check(",abc,", text));
    text += "a.b.c";
    EXPECT_TRUE(check(",abc,", text));
}

TEST(CSensitiveIndex, IndexesOnlyWordsBetweenCommas) {
    CSensitiveIndex index;
    index.build("first,one,two,two,,x y,last");
    EXPECT_EQ(index.wordCount(), 2u);  // "one" and "two"; duplicates, empties and "x y" dropped
}

// Random texts and lists from a small alphabet that mixes every kind of byte the check treats
// differently, so that words and texts collide often.
class Differential : public ::testing::Test {
  protected:
    std::mt19937 rng{20261223};
    const std::vector<std::string> pieces = {
        "a",
        "b",
        "c",
        "A",
        "1",
        " ",
        "-",
        ",",
        ".",
        "_",
        "~",
        "\x01",
        "\xE5\x9D\x8F",
        "\xE4\xBA\xBA",
        "\xC3\xA9",
        "\xF0\x9F\x98\x80",
        "\x80",
        "\xBF",
        "\xF8",
        "\xE5",
        "\xC3",
        "\xF0\x9F",
    };

    std::string randomText(size_t maxPieces) {
        std::uniform_int_distribution<size_t> len(0, maxPieces), pick(0, pieces.size() - 1);
        std::string s;
        for (size_t n = len(rng); n > 0; --n)
            s += pieces[pick(rng)];
        return s;
    }

    std::string randomList() {
        std::uniform_int_distribution<int> words(0, 12), shape(0, 9);
        std::string list = shape(rng) == 0 ? "" : ",";  // sometimes without the leading comma
        for (int n = words(rng); n > 0; --n) {
            std::string w = randomText(3);
            // most words without separators, so they are usable
            if (shape(rng) < 8) {
                std::string clean;
                for (char ch : w)
                    if (ch != ',') clean.push_back(ch);
                w = clean;
            }
            list += w + ",";
        }
        if (shape(rng) == 0 && !list.empty()) list.pop_back();
        return list;
    }
};

TEST_F(Differential, AgreesWithTheLiteralCheck) {
    int positives = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string list = randomList();
        CSensitiveIndex index;
        index.build(list);
        for (int t = 0; t < 10; ++t) {
            std::string text = randomText(14);
            bool expected = referenceContainsSensitive(list, text);
            positives += expected;
            ASSERT_EQ(index.contains(text), expected) << "list=" << ::testing::PrintToString(list)
                                                      << " text=" << ::testing::PrintToString(text);
        }
    }
    // the generator must exercise both answers for the comparison to mean anything
    EXPECT_GT(positives, 1000);
    EXPECT_LT(positives, 29000);
}

}  // namespace
