/*
 * Checks the text helpers, UTF-8 validity and nickname width, and the byte layout of a generated
 * PNG, on literal inputs alone.
 */
#include <gtest/gtest.h>

#include "core/CText.h"
#include "web/CPng.h"

using tolvsrv::CText;

TEST(Text, Utf8Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xe4\xb8\xad\xe6\x96\x87", true},
        {"\xf0\x9f\x8e\xb2", true},
        {"\xff", false},
        {"\xe4\xb8", false},          // cut short
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // beyond the code space
        {std::string("a\0b", 3), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CText::validUtf8(c.text), c.valid) << c.text;
}

TEST(Text, NicknameWidthCountsWideLettersTwice) {
    EXPECT_EQ(CText::nicknameWidth("abcd"), 4);
    EXPECT_EQ(CText::nicknameWidth("\xe4\xb8\xad\xe4\xb8\xad"), 4);
    // Three narrow letters in five bytes: accents add bytes but no width.
    EXPECT_EQ(CText::nicknameWidth("\xc3\xa9t\xc3\xa9"), 3);
    // One four-byte character counts as two, like a wide letter.
    EXPECT_EQ(CText::nicknameWidth("\xf0\x9f\x8e\xb2"), 2);
    EXPECT_EQ(CText::nicknameWidth(""), 0);
}

TEST(Png, SolidPictureHasSignatureAndChunks) {
    std::string png = tolvsrv::CPng::solid(4, 3, 10, 20, 30);
    // 8 bytes of signature, 25 for the IHDR chunk and 12 for IEND; anything beyond is picture
    // data.
    ASSERT_GT(png.size(), 8u + 25u + 12u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Offset 12 skips the signature and the four-byte chunk length.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Width 4 and height 3, each as four bytes, high byte first.
    EXPECT_EQ(png.substr(16, 8), std::string("\x00\x00\x00\x04\x00\x00\x00\x03", 8));
    EXPECT_NE(png.find("IDAT"), std::string::npos);
    // The last chunk ends with its type and a four-byte checksum.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}
