/*
 * Checks how the entry document is read and how the login text is written, with no server or scene
 * involved. The entry tests parse a JSON body, build an info object from it and query the gateway,
 * maintenance, version and areas. The login tests build text from plain values and compare it
 * exactly or parse it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launch/CEntryInfo.h"
#include "launch/CLoginText.h"
#include "net/CClient.h"

namespace {

// The parsed document is local and goes away on return, so the result must hold its own copies of
// what it read. Keeping pointers into the document would break the tests that use this helper.
CEntryInfo read(const std::string& body) {
    json::Ptr doc = CEntryInfo::parse(body);
    return CEntryInfo(doc.get());
}

}  // namespace

// An array, a number or a string is valid JSON but still gives null, since the top level has to be
// an object. An empty object is accepted, as every key may be absent.
TEST(EntryInfo, BodiesThatAreNotObjectsDoNotParse) {
    for (const char* body : {"", "not json", "[1,2]", "42", "\"text\"", "{\"host\":"}) {
        json::Ptr doc = CEntryInfo::parse(body);
        EXPECT_EQ(doc, nullptr) << body;
    }
    json::Ptr ok = CEntryInfo::parse("{}");
    EXPECT_NE(ok, nullptr);
}

TEST(EntryInfo, GatewayMustBeDottedIpv4WithAPortInRange) {
    struct Case {
        const char* body;
        bool valid;
    } cases[] = {
        {R"({"host":"127.0.0.1","port":9001})", true},
        {R"({"host":"10.1.2.3","port":1})", true},
        {R"({"host":"127.0.0.1","port":65535})", true},
        {R"({"host":"127.0.0.1","port":0})", false},
        {R"({"host":"127.0.0.1","port":65536})", false},
        {R"({"host":"127.0.0.1","port":74537})", false},  // would wrap to 9001 in 16 bits
        {R"({"host":"127.0.0.1","port":-1})", false},
        {R"({"host":"127.0.0.1","port":9001.5})", false},
        {R"({"host":"127.0.0.1","port":"9001"})", false},
        {R"({"host":"127.0.0.1"})", false},
        {R"({"host":"localhost","port":9001})", false},  // names are not resolved
        {R"({"host":"game.example","port":9001})", false},
        {R"({"host":"0.0.0.0","port":9001})", false},
        {R"({"host":"127.0.0","port":9001})", false},
        {R"({"host":"::1","port":9001})", false},
        {R"({"host":"","port":9001})", false},
        {R"({"host":17,"port":9001})", false},
        {R"({"port":9001})", false},
    };
    for (const Case& c : cases) {
        CEntryInfo info = read(c.body);
        EXPECT_EQ(info.gatewayValid(), c.valid) << c.body;
    }
    CEntryInfo ok = read(R"({"host":"127.0.0.1","port":9001})");
    EXPECT_EQ(ok.host(), "127.0.0.1");
    EXPECT_EQ(ok.port(), 9001);
}

TEST(EntryInfo, AbsentOrMistypedKeysCountAsAbsent) {
    CEntryInfo none = read("{}");
    EXPECT_FALSE(none.maintainForced());
    EXPECT_FALSE(none.hasVersion());
    EXPECT_TRUE(none.areas().empty());
    EXPECT_EQ(none.lobbyMaintain(), "");

    // The text "1" does not count as the number 1, so maintenance is not forced, and the text "2"
    // gives no version.
    CEntryInfo typed = read(R"({"cinfo":{"maintain":{"force":"1","content":5},
        "version":{"code":"2","content":null}},"maintain":{"content":3},
        "areas":[{"id":"x","name":7},5,{"id":4,"name":"Four","state":1}]})");
    EXPECT_FALSE(typed.maintainForced());
    EXPECT_EQ(typed.maintainContent(), "");
    EXPECT_FALSE(typed.hasVersion());
    EXPECT_EQ(typed.lobbyMaintain(), "");
    ASSERT_EQ(typed.areas().size(), 2u);  // the number in the list is skipped
    // An object with mistyped members stays in the list with defaults, id 0 and an empty name; an
    // element that is no object is dropped. So index 1 here is the third element of the JSON list.
    EXPECT_EQ(typed.areas()[0].id, 0);
    EXPECT_EQ(typed.areas()[0].name, "");
    EXPECT_EQ(typed.areas()[1].name, "Four");

    CEntryInfo cinfoNotObject = read(R"({"cinfo":[1],"maintain":"x"})");
    EXPECT_FALSE(cinfoNotObject.maintainForced());
    EXPECT_FALSE(cinfoNotObject.hasVersion());
}

// Two separate notices are read: the one under cinfo, which can be forced, and the one at the top
// level, which is for the lobby. Content alone does not force maintenance: with force 0 the answer
// is false.
TEST(EntryInfo, MaintenanceAndVersion) {
    CEntryInfo forced = read(R"({"cinfo":{"maintain":{"force":1,"content":"Closed"}}})");
    EXPECT_TRUE(forced.maintainForced());
    EXPECT_EQ(forced.maintainContent(), "Closed");
    EXPECT_FALSE(read(R"({"cinfo":{"maintain":{"force":0,"content":"Soon"}}})").maintainForced());

    CEntryInfo v = read(R"({"cinfo":{"version":{"code":11,"content":"New","force":1}},
        "maintain":{"content":"Lobby notice"}})");
    EXPECT_TRUE(v.hasVersion());
    EXPECT_EQ(v.versionCode(), 11);
    EXPECT_EQ(v.versionContent(), "New");
    EXPECT_TRUE(v.versionForced());
    EXPECT_EQ(v.lobbyMaintain(), "Lobby notice");
}

// An id of 0 stands for no earlier choice and gives the first area whose state is not 0: Five is
// passed over and Seven taken. An unknown id such as 3 gives null and does not fall back to Seven,
// so callers must check the result.
TEST(EntryInfo, AreaPreselection) {
    CEntryInfo info = read(R"({"areas":[{"id":5,"name":"Five","state":0},
        {"id":7,"name":"Seven","state":1},{"id":9,"name":"Nine","state":1}]})");
    ASSERT_NE(info.pickArea(0), nullptr);
    EXPECT_EQ(info.pickArea(0)->id, 7);
    ASSERT_NE(info.pickArea(9), nullptr);
    EXPECT_EQ(info.pickArea(9)->name, "Nine");
    ASSERT_NE(info.pickArea(5), nullptr);  // a closed area is taken when it was the last one
    EXPECT_EQ(info.pickArea(5)->id, 5);
    EXPECT_EQ(info.pickArea(3), nullptr);

    CEntryInfo closed = read(R"({"areas":[{"id":5,"name":"Five","state":0}]})");
    EXPECT_EQ(closed.pickArea(0), nullptr);
}

// The whole text is compared, so a change in key order fails as well. The name is written twice,
// as usr and as openid.
TEST(LoginText, OwnAccountInKeyOrderWithTheLowerCaseDigest) {
    const std::string text = CLoginText::official(2, "a1", "secret");
    const std::string digest = CClient::makeMD5("secret", false);
    EXPECT_EQ(text, "{\"area\":2,\"cid\":100,\"usr\":\"a1\",\"openid\":\"a1\",\"pw\":\"" + digest +
                        "\"}");
    // Both sides of the comparison above use the same digest function, so it would not notice
    // upper case; this loop does.
    for (char c : digest)
        EXPECT_FALSE(c >= 'A' && c <= 'F');
}

TEST(LoginText, NamesAreWrittenAsJsonStrings) {
    // The name holds a quote and a backslash, which would break the JSON if written unescaped.
    // Parsing the text back checks the value without fixing how it is escaped.
    const std::string text = CLoginText::official(1, "a\"b\\c", "pw");
    json::Ptr doc = json::parse(text);
    ASSERT_NE(doc, nullptr) << text;
    EXPECT_EQ(json::textOr(doc.get(), "usr"), "a\"b\\c");
    EXPECT_EQ(json::textOr(doc.get(), "openid"), "a\"b\\c");
}

TEST(LoginText, PlatformWithAndWithoutThePlatformNumber) {
    EXPECT_EQ(CLoginText::platform(3, 103, "oid", nullptr),
              "{\"area\":3,\"cid\":103,\"openid\":\"oid\"}");
    json::Ptr two = json::parse("2");
    EXPECT_EQ(CLoginText::platform(3, 102, "oid", two.get()),
              "{\"area\":3,\"cid\":102,\"openid\":\"oid\",\"platform\":2}");
    // A string holding 2 is not a number, so the platform key is left out just as it is for null.
    json::Ptr notNumber = json::parse("\"2\"");
    EXPECT_EQ(CLoginText::platform(0, 102, "", notNumber.get()),
              "{\"area\":0,\"cid\":102,\"openid\":\"\"}");
}
