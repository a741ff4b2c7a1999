// Resource texts with placeholders are filled only when they hold exactly the expected one, and
// every cut keeps whole characters; absent guide texts read as empty.
#include <filesystem>
#include <fstream>
#include <string>

#include "LobbyFixture.h"
#include "engine/ui/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Steps from lead byte to lead byte. The high bits of a lead byte give the length, for example
// 0xE9 >> 4 is 14, so three bytes, and each following byte must then begin with the bits 10.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        // Length 0 marks a byte that cannot begin a character. The second test catches a character
        // cut off at the end and keeps the loop below inside the string.
        if (len == 0 || i + len > s.size()) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += len;
    }
    return true;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

}  // namespace

class LobbyTexts : public LobbyScene {
  protected:
    // A copy of the generated text resources with some keys of tip.json and guide.json changed.
    void useTexts(const std::string& tipJson, const std::string& guideJson) {
        m_dir = fs::path(::testing::TempDir()) / ("lobby_texts_" + testName());
        // The cases of one test share this directory, and copy_file throws when its target already
        // exists, so the last case's files have to go first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const char* f : {"sys.json", "err.json", "name.json", "sensitive.word"})
            fs::copy_file(fs::path(TOLV_RES_DIR) / f, m_dir / f);
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before useResources gets the directory.
        std::ofstream(m_dir / "tip.json") << tipJson;
        std::ofstream(m_dir / "guide.json") << guideJson;
        useResources(m_dir.string());
    }
    fs::path m_dir;
};

TEST_F(LobbyTexts, GainTextsWithOtherConversionsShowAsTheyStand) {
    // Each text is judged on its own: in the second case the coins text stays raw while the
    // tickets text is still filled. An escaped %% does not count as a conversion and comes out as
    // a single percent sign. Two spaces follow each text, the last one too.
    struct Case {
        const char* coins;
        const char* tickets;
        std::string shown;
    } cases[] = {
        {"Coins +%d", "Tickets +%d", "Coins +7  Tickets +3  "},
        {"Coins %s%n", "Tickets +%d", "Coins %s%n  Tickets +3  "},
        {"Coins %d %d", "%x tickets", "Coins %d %d  %x tickets  "},
        {"100%% +%d", "Tickets", "100% +7  Tickets  "},
    };
    for (const Case& c : cases) {
        json::Ptr tip = json::newObject();
        json::addText(tip.get(), "add_coins", c.coins);
        json::addText(tip.get(), "add_tickets", c.tickets);
        useTexts(json::print(tip.get()), "{}");
        EXPECT_EQ(c.shown, World::gainText(7, 3)) << c.coins << " / " << c.tickets;
    }
}

TEST_F(LobbyTexts, LongGainTextsAreCutBetweenCharacters) {
    // 3-byte characters: 30 of them are 90 bytes, well past the cut.
    const std::string wide = repeat("\xE9\x87\x91", 30);
    // The leading x shifts the second text by one byte, so a cut at 63 falls inside a character: 1
    // + 3 * 20 = 61, and one more would need 64. The placeholders stand behind the long runs and
    // are cut away.
    useTexts("{\"add_coins\":\"" + wide + "%d\",\"add_tickets\":\"x" + wide + "%d\"}", "{}");
    const std::string shown = World::gainText(5, 6);
    ASSERT_TRUE(validUtf8(shown));
    const std::size_t split = shown.find("  ");
    ASSERT_NE(std::string::npos, split);
    const std::string first = shown.substr(0, split);
    // The 4 is both separators, the one after each text: 63 + 2 + 61 + 2 = 128 bytes, and 128 - 63
    // - 4 leaves 61.
    const std::string second = shown.substr(split + 2, shown.size() - split - 4);
    EXPECT_EQ(repeat("\xE9\x87\x91", 21), first);         // 63 bytes exactly
    EXPECT_EQ("x" + repeat("\xE9\x87\x91", 20), second);  // 61 bytes: the next would split
    EXPECT_EQ("  ", shown.substr(shown.size() - 2));
}

TEST_F(LobbyTexts, SignInTipIsFilledOnlyWhenItsTextFits) {
    const std::string wide = repeat("\xC3\xA9", 40);  // 2-byte characters, 80 bytes
    // In the last case the number goes in before the cut: a40x takes 4 bytes, 29 characters take
    // 58, and a thirtieth would end at byte 64.
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Signed in! Coins +%d", "Signed in! Coins +40"},
        {"Signed in %s", "Signed in %s"},
        {"a%dx" + wide, "a40x" + repeat("\xC3\xA9", 29)},  // 4 + 58 bytes
    };
    for (const Case& c : cases) {
        useTexts("{\"signin_success\":\"" + c.text + "\"}", "{}");
        World* w = openLobby();
        ASSERT_NE(nullptr, w);
        ASSERT_TRUE(driver().tap("//" + std::string(World::kSignIn)));
        ASSERT_NE(nullptr, w->child(World::kSignInDlg));
        post(cmd::kSignIn, err::kOk, R"("stimes":2,"add_coins":40)");
        driver().step(2);
        // Comparing the whole list also fails on a second tip or on one left from the case before.
        EXPECT_EQ(std::vector<std::string>{c.shown}, textTips()) << c.text;
    }
}

TEST_F(LobbyTexts, GuideTextsReadAsEmptyWhenAbsent) {
    // Besides a missing key, a number instead of a text, a section that is no object and a missing
    // section must all read as empty.
    struct Case {
        const char* guide;
        std::string welcome;
    } cases[] = {
        {R"({"world_scence":{"welcome":"Hi","automatch":"Tap"}})", "Hi"},
        {R"({"world_scence":{"automatch":"Tap"}})", ""},
        {R"({"world_scence":{"welcome":3}})", ""},
        {R"({"world_scence":"text"})", ""},
        {R"({"game_scence":{}})", ""},
    };
    for (const Case& c : cases) {
        useTexts("{}", c.guide);
        EXPECT_EQ(c.welcome, World::guideText("welcome")) << c.guide;
    }
}
