/*
 * Checks CClient::makeMD5 and CClient::makeSHA256 against fixed digests of three texts, with the
 * second argument choosing lowercase or uppercase hex.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "net/CClient.h"

namespace {
std::string toUpper(std::string s) {
    // toupper takes values in the range of unsigned char (or EOF), so a char that may be negative
    // is converted first.
    for (auto& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}
}  // namespace

TEST(CClientDigest, KnownVectorsInBothCases) {
    struct Case {
        std::string text;
        std::string md5;
        std::string sha256;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Every byte counts, an embedded zero too.
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b",
         "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.md5, CClient::makeMD5(c.text, false));
        // The table holds lowercase only; the uppercase digest must differ from it in nothing but
        // letter case.
        EXPECT_EQ(toUpper(c.md5), CClient::makeMD5(c.text, true));
        EXPECT_EQ(c.sha256, CClient::makeSHA256(c.text, false));
        EXPECT_EQ(toUpper(c.sha256), CClient::makeSHA256(c.text, true));
    }
}
