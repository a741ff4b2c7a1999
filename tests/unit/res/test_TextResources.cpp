// The hand-written text resources, read the way start-up reads them: every key a screen looks
// up is there, every text that gets filled in holds exactly the placeholders its screen fills,
// filled texts fit the buffers they are cut to, and the game's own texts pass the word filter.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "engine/FileUtils.h"
#include "json/Json.h"

namespace {

// Reads a file from the source tree in binary, so its bytes arrive unchanged. A missing file gives
// an empty string and no error, which callers have to check for.
std::string readSourceRes(const std::string& name) {
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Characters that may stand between '%' and the conversion letter: flags, width, precision and
// length modifiers. "%-5ld" is thus read as 'd'. The space is in the set as a printf flag, so a
// bare percent sign in prose, as in "5% more", counts as a conversion 'm'.
const char kConversionFlags[] = "-+ #0123456789.lhjzt";

// The conversions of a printf-style text, one letter each ("%d" -> 'd'); "%%" is not one.
std::string conversions(const std::string& text) {
    std::string letters;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // Both characters are passed over, or the second '%' would be taken for the start of a
        // conversion.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // Finds the letter that ends the conversion. A '%' with nothing but flags behind it yields
        // '?', which matches no expected list, and moves i to the end so that the loop stops.
        size_t j = text.find_first_not_of(kConversionFlags, i + 1);
        letters += j < text.size() ? text[j] : '?';
        i = j < text.size() ? j : text.size();
    }
    return letters;
}

// Fills the conversions in order with the given texts, as the screens do after checking them.
std::string fill(const std::string& text, const std::vector<std::string>& args) {
    // Steps over conversions exactly as conversions() does, so args[n] belongs to letter n of its
    // result. A missing argument leaves a gap and surplus ones are ignored; nothing is formatted,
    // the text goes in as given.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += next < args.size() ? args[next] : "";
            ++next;
            size_t j = text.find_first_not_of(kConversionFlags, i + 1);
            i = j < text.size() ? j : text.size();
        }
    }
    return out;
}

// A sample argument for each conversion: the longest a screen can fill in.
std::vector<std::string> longestArgs(const std::string& convs) {
    // A nickname is at most 20 width units: ten three-byte characters.
    const std::string nickname =
        "\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7"
        "\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7";
    // For 'd' this is the longest 32-bit value, 11 characters with its sign. Other letters get the
    // nickname, which takes 30 bytes, so "ssd" adds 30 + 30 + 11 = 71 bytes to a text.
    std::vector<std::string> args;
    for (char c : convs)
        args.push_back(c == 'd' ? "-2147483648" : nickname);
    return args;
}

// A key and what conversions() must return for its text, such as "ssd" for two strings and then a
// number. An empty string means the text has no placeholder at all.
struct Keyed {
    std::string key;
    std::string convs;  // expected conversions, in order
};

// Every tip a screen reads, with the conversions it fills.
std::vector<Keyed> tipKeys() {
    // The order of the letters matters as much as their number: arguments are filled in by
    // position, so "sds" and "ssd" are different contracts.
    std::vector<Keyed> keys = {
        // landing events
        {"on_gem", "d"},
        {"on_prison-0", ""},
        {"on_bank", "d"},
        {"on_hospital", "d"},
        {"on_card", "d"},
        // news
        {"on_news1", "d"},
        {"on_news2", ""},
        {"on_news3", ""},
        {"on_news4", ""},
        {"on_news5", ""},
        {"on_news6", "d"},
        {"on_news7", ""},
        {"on_news8", "d"},
        {"on_news9", "d"},
        {"on_news10", "d"},
        // NPC meetings
        {"on_npc1-0", ""},
        {"on_npc2-0", "d"},
        {"on_npc3-0", "d"},
        {"on_npc4-0", "d"},
        {"on_npc5-0", ""},
        {"on_npc6-0", ""},
        {"on_npc7-0", ""},
        {"on_npc8-0", ""},
        {"on_npc9-0", "d"},
        {"on_npc10-0", "d"},
        {"on_npc11-0", "d"},
        {"on_npc12-0", ""},
        {"on_npc13-0", "d"},
        // effects that keep acting (the stand-in server sends variant 1)
        {"on_npc2-1", "s"},
        {"on_npc5-1", "s"},
        {"on_npc6-1", "s"},
        {"on_npc9-1", "s"},
        {"on_npc10-1", "s"},
        {"on_npc11-1", "s"},
        {"on_npc12-1", "s"},
        {"on_card12-1", "ss"},
        {"on_card25-1", ""},
        {"on_card10301-1", "s"},
        {"on_card10302-1", "s"},
        {"on_hotel", "s"},
        {"on_prison-1", "s"},
        // prop cards and magic in use
        {"on_card1-0", "s"},
        {"on_card2-0", "s"},
        {"on_card10-0", "ssd"},
        {"on_card11-0", "ssd"},
        {"on_card12-0", "ssd"},
        {"on_card21-0", "sss"},
        {"on_card22-0", "ssd"},
        {"on_card23-0", "sd"},
        {"on_card27-0", "sd"},
        {"on_card28-0", "sd"},
        {"on_card33-0", "ss"},
        {"on_card34-0", "ss"},
        {"on_card36-0", "sds"},
        {"on_card37-0", "ss"},
        {"on_card37-1", "ss"},
        {"on_card10202-0", "s"},
        {"on_card10202-1", "s"},
        // dialogs and lobby
        {"upgrade_apk", ""},
        {"verify_apk", ""},
        {"cancel_game", ""},
        {"dirty_word", ""},
        {"talk_limit", ""},
        {"horn_success", ""},
        {"confirm_del_friend", "s"},
        {"apply_friend_title", "s"},
        {"send_apply_friend", ""},
        {"not_exist_roleid", ""},
        {"mall_buy_repeated", ""},
        {"mall_buy_confirm", ""},
        {"mall_buy_success", ""},
        {"onsprite_success", ""},
        {"add_coins", "d"},
        {"add_tickets", "d"},
        {"signin_success", "d"},
        {"change_name_success", ""},
        {"feedback_success", ""},
    };
    // The ids in a loop share one pattern. Together with the entries above, the two loops give
    // each id of cardIds() one "-0" tip, so a new card needs an entry in one of the three places
    // and in cardIds().
    for (int id : {3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20})
        keys.push_back({"on_card" + std::to_string(id) + "-0", "ss"});
    for (int id : {24, 25, 26, 29, 30, 31, 32, 35, 10101, 10102, 10201, 10301, 10302})
        keys.push_back({"on_card" + std::to_string(id) + "-0", "s"});
    return keys;
}

// The ids run from 1 to 37 without a gap, then come six with five digits, 43 in all. nameKeys()
// turns each one into a card_ key.
std::vector<int> cardIds() {
    std::vector<int> ids;
    for (int id = 1; id <= 37; ++id)
        ids.push_back(id);
    for (int id : {10101, 10102, 10201, 10202, 10301, 10302})
        ids.push_back(id);
    return ids;
}

// Every name a screen reads.
std::vector<Keyed> nameKeys() {
    // Keys that take no argument are listed first; signin_day below is the one name that is
    // filled, with a number.
    std::vector<Keyed> keys;
    for (const char* k : {"copyright",
                          "health_tip",
                          "loading",
                          "switch_area",
                          "area_title",
                          "usr",
                          "pw",
                          "reg",
                          "password",
                          "auto_1x1",
                          "auto_2x2",
                          "auto_team",
                          "teacher",
                          "round_info_word#1",
                          "round_info_word#2",
                          "round_info_word#3",
                          "self",
                          "house_name",
                          "house_size",
                          "house_level",
                          "house_price",
                          "ticket",
                          "currency_mark",
                          "luckv",
                          "cashpct",
                          "sluckv",
                          "scashpct",
                          "wealth",
                          "games",
                          "winrate",
                          "day_wealth",
                          "mail_title",
                          "mail_sender",
                          "mail_content",
                          "mail_items",
                          "signin_tip",
                          "account",
                          "game_opt",
                          "music",
                          "sound",
                          "shake",
                          "other",
                          "version",
                          "feedback_title",
                          "feedback_content"})
        keys.push_back({k, ""});
    keys.push_back({"signin_day", "d"});
    for (int i = 1; i <= 4; ++i)
        keys.push_back({"map" + std::to_string(i) + "_name", ""});
    for (int id : cardIds())
        keys.push_back({"card_" + std::to_string(id), ""});
    for (int id = 1; id <= 13; ++id)
        keys.push_back({"npc_" + std::to_string(id), ""});
    // House type names: size N (0 for the empty lot) and type; every size may stand empty.
    for (int n = 0; n <= 3; ++n)
        keys.push_back({"house_" + std::to_string(n) + "@0", ""});
    for (int n = 1; n <= 3; ++n)
        for (int t = 1; t <= 3; ++t)
            keys.push_back({"house_" + std::to_string(n) + "@" + std::to_string(t), ""});
    return keys;
}

// Every error code that is shown: the client's own and every code the stand-in server sends.
std::vector<int> errorCodes() {
    std::vector<int> codes = {1002, 1004, 1006, 2001, 2002, 2003, 2004, 2005, 2006,
                              2007, 2008, 2009, 3001, 3002, 3003, 3004, 3005, 3006,
                              3007, 5001, 5003, 5004, 6001, 6002, 6003, 7001};
    for (int c = 4001; c <= 4012; ++c)
        codes.push_back(c);
    return codes;
}

// Loads the texts from the source tree through the CGameCfg and FileUtils singletons. Both outlive
// a test, so SetUp saves the file settings and resets the configuration, and TearDown puts the
// settings back and resets the configuration again.
class TextResources : public ::testing::Test {
  protected:
    void SetUp() override {
        m_cfg = CGameCfg::instance();
        m_cfg->reset();
        auto* files = engine::FileUtils::getInstance();
        // Saved before anything is changed: if the load below fails, gtest skips the test body but
        // still calls TearDown, which needs these values.
        m_oldRoot = files->resourceRoot();
        m_oldPaths = files->searchPaths();
        files->setResourceRoot(TOLV_SOURCE_DIR);
        // Cleared first, so that search paths left from elsewhere cannot supply another copy of a
        // file.
        files->setSearchPaths({});
        files->addSearchPath("res");
        ASSERT_TRUE(m_cfg->loadJsonCfg());
        m_cfg->init();
    }
    void TearDown() override {
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_oldRoot);
        files->setSearchPaths(m_oldPaths);
        m_cfg->reset();
    }

    CGameCfg* m_cfg = nullptr;
    std::string m_oldRoot;
    std::vector<std::string> m_oldPaths;
};

// Walks the tree depth first and appends each string value, not the member names. A null node is
// accepted and adds nothing; the entries of an array or object hang on child and are chained by
// next.
void collectStrings(const cJSON* node, std::vector<std::string>* out) {
    if (cJSON_IsString(node) && node->valuestring) out->push_back(node->valuestring);
    for (const cJSON* child = node ? node->child : nullptr; child; child = child->next)
        collectStrings(child, out);
}

// Checks a flat document both ways: the keys expected must be there with the right placeholders,
// and the keys found must be expected. The ASSERT leaves this helper only, so the calling test
// goes on after it.
void checkFlatTexts(const cJSON* doc, const std::vector<Keyed>& expected, const char* file) {
    ASSERT_TRUE(cJSON_IsObject(doc)) << file;
    std::set<std::string> known;
    for (const auto& k : expected) {
        known.insert(k.key);
        const std::string text = CGameCfg::strValue(doc, k.key);
        EXPECT_FALSE(text.empty()) << file << " lacks " << k.key;
        EXPECT_EQ(conversions(text), k.convs) << file << " " << k.key << ": " << text;
        // Board texts are cut to 256 bytes; filled with the longest arguments they still fit.
        if (!k.convs.empty()) {
            // Strictly less than 256 leaves a byte for the terminating zero.
            EXPECT_LT(fill(text, longestArgs(k.convs)).size(), 256u) << file << " " << k.key;
        }
    }
    // The way back: a key that the list does not name fails, so a text added to the file needs an
    // entry in tipKeys() or nameKeys().
    for (const cJSON* item = doc->child; item; item = item->next) {
        EXPECT_TRUE(cJSON_IsString(item)) << file << " " << item->string << " is not a string";
        EXPECT_TRUE(known.count(item->string))
            << file << " " << item->string << " is read by no screen";
    }
}

TEST_F(TextResources, SystemSettingsPointAtTheStandInServer) {
    const cJSON* sys = m_cfg->sys();
    EXPECT_EQ(CGameCfg::strValue(sys, "domain"), "http://127.0.0.1:8080");
    for (const char* key : {"channel", "version"}) {
        const std::string text = CGameCfg::strValue(sys, key);
        // Without this check an empty text would pass the next line, since it holds no character
        // that is not a digit.
        ASSERT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << key << ": " << text;
    }
    EXPECT_EQ(CGameCfg::intValue(sys, "channel"), 100);
    EXPECT_GE(CGameCfg::intValue(sys, "version"), 1);
}

TEST_F(TextResources, EveryShownErrorCodeHasAText) {
    for (int code : errorCodes())
        EXPECT_FALSE(m_cfg->errValue(code).empty()) << code;
    // The game scene's back key shows this one; no server sends it.
    EXPECT_FALSE(m_cfg->errValue(4005).empty());
    // Keys must look like numbers because texts are looked up by code; a minus sign is allowed for
    // negative codes.
    for (const cJSON* item = m_cfg->err()->child; item; item = item->next) {
        const std::string key = item->string;
        EXPECT_EQ(key.find_first_not_of("-0123456789"), std::string::npos) << key;
        EXPECT_TRUE(cJSON_IsString(item)) << key;
        // Error texts are shown as they stand, never filled.
        if (cJSON_IsString(item)) {
            EXPECT_EQ(conversions(item->valuestring), "") << key;
            // the tip dialog's text box holds two lines at its font size
            EXPECT_LE(std::string(item->valuestring).size(), 45u) << key;
        }
    }
}

TEST_F(TextResources, TipsHoldExactlyThePlaceholdersTheirScreensFill) {
    checkFlatTexts(m_cfg->tip(), tipKeys(), "tip.json");
}

TEST_F(TextResources, NamesHoldExactlyThePlaceholdersTheirScreensFill) {
    checkFlatTexts(m_cfg->name(), nameKeys(), "name.json");
    for (const auto& map : m_cfg->maps())
        EXPECT_FALSE(map.title.empty()) << map.id;
}

TEST_F(TextResources, FilledLobbyTextsFitTheirCuts) {
    // These are cut to 63 characters (15 for the sign-in day) after filling.
    struct Case {
        const cJSON* doc;
        const char* key;
        std::vector<std::string> args;
        // Largest filled size allowed, the terminating zero not counted, hence the <= in the
        // check.
        size_t limit;
    };
    const std::string longest = "ABCDEFGHIJKLMNOPQRST";  // 20 width units
    // 2147483647 is the largest 32-bit int, ten digits. A text with a limit of 63 and that number
    // may therefore hold 53 bytes of its own.
    const Case cases[] = {
        {m_cfg->tip(), "add_coins", {"2147483647"}, 63},
        {m_cfg->tip(), "add_tickets", {"2147483647"}, 63},
        {m_cfg->tip(), "signin_success", {"2147483647"}, 63},
        {m_cfg->tip(), "confirm_del_friend", {longest}, 63},
        {m_cfg->tip(), "apply_friend_title", {longest}, 63},
        {m_cfg->name(), "signin_day", {"6"}, 15},
    };
    for (const auto& c : cases) {
        const std::string filled = fill(CGameCfg::strValue(c.doc, c.key), c.args);
        EXPECT_LE(filled.size(), c.limit) << c.key << ": " << filled;
    }
}

const cJSON* member(const cJSON* obj, const char* key) {
    return json::get(obj, key);
}

// When asText yields nothing, "" stands in, so an absent member and an empty text both give false.
bool isText(const cJSON* item) {
    return !json::asText(item).value_or("").empty();
}

TEST_F(TextResources, NoviceGuideTextsArePresent) {
    const cJSON* game = member(m_cfg->guide(), "game_scence");
    // The keys are read one level down, so a lost section ends the test here instead of reporting
    // each of its keys.
    ASSERT_TRUE(cJSON_IsObject(game));
    for (const char* key :
         {"step0", "step1a", "step1b", "step2a", "step2b", "step3a", "step3b", "step3c", "propcard",
          "gemstore", "dicectrl", "seatpanel", "roundinfo", "selfinfo"})
        EXPECT_TRUE(isText(member(game, key))) << "game_scence/" << key;
    const cJSON* world = member(m_cfg->guide(), "world_scence");
    ASSERT_TRUE(cJSON_IsObject(world));
    for (const char* key : {"welcome", "automatch"})
        EXPECT_TRUE(isText(member(world, key))) << "world_scence/" << key;
}

TEST_F(TextResources, GuideBookPagesHaveTheShapesTheirPagesRead) {
    const cJSON* guide = m_cfg->guide();
    const cJSON* sections = member(guide, "items");
    ASSERT_TRUE(cJSON_IsArray(sections));
    std::set<int> ids;
    for (const cJSON* section : json::items(sections)) {
        auto id = json::i32(section, "id");
        ASSERT_TRUE(id);
        ids.insert(*id);
        EXPECT_TRUE(isText(member(section, "name")));
    }
    // Comparing sets leaves the order of the sections free but allows no id missing and none
    // beyond 7.
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));

    for (const char* key : {"game_title", "game_desc", "house_title", "house_desc",
                            "event_grid_title", "event_grid_desc", "npc_title", "npc_desc",
                            "news_title", "news_desc", "propitem_title", "propitem_desc"})
        EXPECT_TRUE(isText(member(guide, key))) << key;

    // Each page's array, with the text and number members of its entries.
    struct Page {
        const char* array;
        std::vector<const char*> texts;
        std::vector<const char*> numbers;
    };
    const Page pages[] = {
        {"play", {"name", "desc"}, {}},
        {"house", {"name", "desc"}, {"id"}},
        {"event_grid", {"name", "desc"}, {"id"}},
        {"propcard", {"name", "desc", "usage"}, {"id", "price"}},
        {"magic", {"name", "desc", "usage"}, {"id"}},
        {"npc", {"desc"}, {"id"}},
        {"rnd_event", {"desc"}, {"id"}},
        {"propitem", {"desc"}, {"id", "luckv", "cashpct"}},
    };
    for (const auto& page : pages) {
        const cJSON* entries = member(guide, page.array);
        ASSERT_TRUE(cJSON_IsArray(entries)) << page.array;
        // An empty array would pass the loop below without a single check.
        EXPECT_GT(cJSON_GetArraySize(entries), 0) << page.array;
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, entries) {
            for (const char* t : page.texts)
                EXPECT_TRUE(isText(member(entry, t))) << page.array << "/" << t;
            for (const char* n : page.numbers)
                EXPECT_TRUE(cJSON_IsNumber(member(entry, n))) << page.array << "/" << n;
        }
    }

    // Cards and magic in the book carry the names the hand and the store show.
    for (const char* array : {"propcard", "magic"}) {
        // The same card name is stored twice, in the guide and among the names under card_ plus
        // the id. An entry with id 12 must match card_12, so renaming a card means changing both.
        for (const cJSON* entry : json::items(json::array(guide, array))) {
            auto number = json::u32(entry, "id");
            ASSERT_TRUE(number) << array;
            const std::string id = std::to_string(*number);
            EXPECT_EQ(json::textOr(entry, "name"), m_cfg->nameText("card_" + id))
                << array << " " << id;
        }
    }
    // The cards a die or a domain grants are prop cards.
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, member(guide, "propitem")) {
        const cJSON* cards = member(item, "pcard");
        // The array must be there even for an entry that grants no card; it may be empty.
        ASSERT_TRUE(cJSON_IsArray(cards));
        // The bounds are the first range of cardIds(); an id such as 10101 falls outside them and
        // fails.
        for (const cJSON* card : json::items(cards))
            EXPECT_TRUE(json::asInt(card, 1, 37)) << json::print(card);
    }
}

// Bytes the filter drops before matching; a listed word holding one could never match.
bool isRemovedPunctuation(unsigned char c) {
    // The four ranges are the printable ASCII characters that are neither digits nor letters, the
    // space included. Bytes from 0x80 up are left out, so the parts of a UTF-8 character do not
    // count as punctuation.
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

TEST_F(TextResources, WordListIsOneCommaFramedLineOfMatchableWords) {
    const std::string list = readSourceRes("sensitive.word");
    // The shortest valid list is a comma, a one-byte word and a comma. The check also comes before
    // front() and back(), which need a string that is not empty.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list.front(), ',');
    EXPECT_EQ(list.back(), ',');
    EXPECT_EQ(m_cfg->sensitiveWords(), list);

    std::vector<std::string> words;
    std::string word;
    // Starts after the leading comma, and each later comma closes a word: ",ab,cd," gives ab and
    // cd. The closing comma completes the last word, so nothing is left over after the loop.
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i] != ',') {
            word += list[i];
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    bool ascii = false, wide = false;
    for (const auto& w : words) {
        ASSERT_FALSE(w.empty()) << "empty word in the list";
        // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and
        // count as ASCII.
        for (unsigned char c : w) {
            EXPECT_FALSE(isRemovedPunctuation(c) || c < 0x20) << "unmatchable word: " << w;
            (c < 0x80 ? ascii : wide) = true;
        }
        // Listed words are caught inside a chat line, and through inserted punctuation.
        EXPECT_TRUE(m_cfg->isContainSensitive("so " + w + "!")) << w;
        std::string spaced;
        // A dot follows each ASCII byte, so "ab" becomes "a.b."; bytes of multi-byte characters
        // stay together, as a dot inside one would break it.
        for (unsigned char c : w) {
            spaced += static_cast<char>(c);
            if (c < 0x80) spaced += '.';
        }
        EXPECT_TRUE(m_cfg->isContainSensitive(spaced)) << spaced;
    }
    EXPECT_TRUE(ascii);
    EXPECT_TRUE(wide);
}

TEST_F(TextResources, TheGamesOwnTextsPassTheWordFilter) {
    std::vector<std::string> texts;
    for (const cJSON* doc :
         {m_cfg->sys(), m_cfg->err(), m_cfg->tip(), m_cfg->name(), m_cfg->guide()})
        collectStrings(doc, &texts);
    // Guards against passing on almost nothing, should a document be empty or the walk stop early.
    ASSERT_GT(texts.size(), 300u);
    for (const auto& text : texts)
        EXPECT_FALSE(m_cfg->isContainSensitive(text)) << text;
    // Everyday words that hold a listed word's letters in another order, or a short part of one.
    for (const char* ok :
         {"pass the dice", "classic", "password", "Scrabble", "cocktail", "assistant", "hello"})
        EXPECT_FALSE(m_cfg->isContainSensitive(ok)) << ok;
}

}  // namespace
