#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "control/CUIMsg.h"

// Scenes read UI messages through the typed getters: a field that is absent, of another type or
// outside the asked range reads as the fallback, never as a clamped number.
TEST(CUIMsg, TypedReadsNeverClampOrGuess) {
    const CUIMsg m =
        CUIMsg::parse(R"({"big":2147483648,"top":4294967295,"over":4294967296,"neg":-3,"half":2.5,)"
                      R"("digits":"12","null":null,"t":"text","small":7})");
    ASSERT_TRUE(m);
    struct Case {
        const char* key;
        int i32;       // getInt(key, -1)
        uint32_t u32;  // getU32(key, 99)
        const char* text;
    } cases[] = {
        {"big", -1, 2147483648u, ""}, {"top", -1, 4294967295u, ""}, {"over", -1, 99, ""},
        {"neg", -3, 99, ""},          {"half", -1, 99, ""},         {"digits", -1, 99, "12"},
        {"null", -1, 99, ""},         {"absent", -1, 99, ""},       {"t", -1, 99, "text"},
        {"small", 7, 7, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.i32, m.getInt(c.key, -1)) << c.key;
        EXPECT_EQ(c.u32, m.getU32(c.key, 99)) << c.key;
        EXPECT_EQ(c.text, m.getText(c.key)) << c.key;
    }
    EXPECT_TRUE(m.has("null"));
    EXPECT_FALSE(m.has("absent"));
}

TEST(CUIMsg, CmdAndErrAreWholeNumbersOrAbsent) {
    const CUIMsg made = CUIMsg::make(1902, 0);
    EXPECT_EQ(R"({"cmd":1902,"err":0})", made.print());
    EXPECT_EQ(1902, made.cmd());
    EXPECT_EQ(0, made.err());
    for (const char* text : {R"({"cmd":"1","err":0})", R"({"cmd":1.5,"err":0})", "[]", "7"}) {
        const CUIMsg m = CUIMsg::parse(text);
        ASSERT_TRUE(m) << text;  // any JSON value is kept, for the dialog check to drop
        EXPECT_FALSE(m.cmd()) << text;
    }
    EXPECT_FALSE(CUIMsg::parse("{\"cmd\":"));
    EXPECT_FALSE(CUIMsg::parse(""));
    const CUIMsg none;
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(none.cmd());
    EXPECT_EQ("", none.print());
}

TEST(CUIMsg, SettersReplaceInPlaceAndClonesAreIndependent) {
    CUIMsg m = CUIMsg::make(1015, 0);
    m.setInt("roomid", 4294967295LL).setText("name", "a\"b").setInt("err", 1008);
    EXPECT_EQ(R"({"cmd":1015,"err":1008,"roomid":4294967295,"name":"a\"b"})", m.print());
    EXPECT_EQ(4294967295u, m.getU32("roomid"));
    CUIMsg copy = m.clone();
    copy.setText("name", "other");
    EXPECT_EQ("a\"b", m.getText("name"));
    EXPECT_EQ("other", copy.getText("name"));
    m.setItem("list", json::parse("[1,2]"));
    EXPECT_EQ(nullptr, m.getObject("list"));  // an array is not an object field
    EXPECT_EQ(2, json::size(json::array(m.json(), "list")));

    CUIMsg empty;  // setting on an empty message adds nothing and does not crash
    empty.setInt("cmd", 1);
    EXPECT_FALSE(empty);
}
