/*
 * Checks the shared configuration object from three sides: the static JSON reader with its value
 * lookups, the loading of files from a resource root, and the item tables merged from protocol
 * messages. The file tests run in a fixture that builds a temporary root, points the engine's file
 * utilities at it and puts the old settings back afterwards. The table tests need no files and
 * hand their messages straight to loadItemCfg. Both kinds work on the one CGameCfg instance, so
 * each resets it before use and again at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config/CGameCfg.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

// Prints the parsed document back, so that a case compares a single string; a null document
// becomes "<null>", which no printed JSON can equal.
std::string parsedText(const std::string& text) {
    auto doc = CGameCfg::parseJsonCfg(text);
    if (!doc) return "<null>";
    return json::print(doc.get());
}

TEST(ParseJsonCfg, ReaderRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The text is treated line by line before it is read as JSON: a line whose first character
    // after spaces is '#' goes, and the rest are joined without a newline. So a string broken
    // after "one" comes out as "onetwo", while two spaces that open the next line survive in "x
    // y". A tab before '#' does not count as a blank, so that line stays in and the parse fails.
    const Case cases[] = {
        {"remarks and blank lines dropped", "{\n   # a remark\n\n  \"a\": 1,\n#top\n \"b\": 2\n}",
         R"({"a":1,"b":2})"},
        {"leading blanks kept inside a string", "{\"a\":\"x\n  y\"}", R"({"a":"x  y"})"},
        {"string broken over lines is joined", "{\"a\":\"one\ntwo\"}", R"({"a":"onetwo"})"},
        {"a '#' after text stays", "{\"a\":\"#1\"}", R"({"a":"#1"})"},
        {"tab is not a blank", "{\n\t# not a remark\n}", "<null>"},
        {"no final newline", "{\"a\":1}", R"({"a":1})"},
        {"crlf lines", "{\r\n  \"a\": 1\r\n}\r\n", R"({"a":1})"},
        {"not json", "{\"a\":", "<null>"},
        {"empty", "", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsedText(c.text), c.expected) << c.name;
}

TEST(ParseJsonCfg, LinesOfAnyLengthAreRead) {
    // The key after the 5000 characters matters as much as the long value: it shows that reading
    // goes on at the right place behind a very long line.
    std::string longValue(5000, 'v');
    std::string text = "{\n\"long\": \"" + longValue + "\",\n\"after\": \"kept\"\n}\n";
    auto doc = CGameCfg::parseJsonCfg(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(CGameCfg::strValue(doc.get(), "long"), longValue);
    EXPECT_EQ(CGameCfg::strValue(doc.get(), "after"), "kept");
}

TEST(JsonLookups, ValuesOfEveryShape) {
    auto doc = CGameCfg::parseJsonCfg(
        R"({"s":"text","digits":"102","num":100,"neg":"-7","null":null,"arr":[1],"obj":{},"bad":"x1"})");
    ASSERT_TRUE(doc);
    struct Case {
        const char* key;
        const char* str;
        int num;
    };
    // strValue answers only for JSON strings, so the number 100 reads as "". intValue takes
    // numbers and numeric strings, so "102" gives 102 but "x1" gives 0. Null, arrays, objects and
    // absent keys give "" and 0.
    const Case cases[] = {
        {"s", "text", 0},  {"digits", "102", 102}, {"num", "", 100},
        {"neg", "-7", -7}, {"null", "", 0},        {"arr", "", 0},
        {"obj", "", 0},    {"bad", "x1", 0},       {"absent", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGameCfg::strValue(doc.get(), c.key), c.str) << c.key;
        EXPECT_EQ(CGameCfg::intValue(doc.get(), c.key), c.num) << c.key;
    }
    // A null object is legal input, so a caller may pass on the null that guide() returns after a
    // failed load.
    EXPECT_EQ(CGameCfg::strValue(nullptr, "s"), "");
    EXPECT_EQ(CGameCfg::intValue(nullptr, "s"), 0);
}

// A resource root in a temporary directory, with the "res" search path the start-up adds.
class ConfigFiles : public ::testing::Test {
  protected:
    fs::path root;
    // The file utilities are shared by the whole process, so their earlier settings are kept here
    // for TearDown.
    std::vector<std::string> savedPaths;
    std::string savedRoot;

    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tolv-cfg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run under the same name goes first, because a stale file
        // in it could hide a missing one.
        fs::remove_all(root);
        fs::create_directories(root / "res");
        auto* files = engine::FileUtils::getInstance();
        // Both values must be read before the setters below, or TearDown would restore the
        // temporary ones.
        savedPaths = files->searchPaths();
        savedRoot = files->resourceRoot();
        files->setResourceRoot(root.string());
        files->setSearchPaths({"", "res"});
        prepare();
    }

    // The five documents and the word list, all well formed.
    void prepare() {
        // The remark line and the numbers written as strings take this document through the
        // reader's remark rule and through intValue's text conversion.
        write("sys.json",
              "{\n  # where the web server is\n  \"domain\": \"http://127.0.0.1:8080\",\n"
              "  \"channel\": \"100\",\n  \"version\": \"3\"\n}\n");
        write("err.json", R"({"1002":"Connection failed.","-5":"Negative."})");
        write("tip.json", R"({"t":"tip"})");
        write(
            "name.json",
            R"({"map1_name":"Harbour","map2_name":"Hills","map3_name":"Desert","map4_name":"Snow"})");
        write("guide.json", R"({"steps":[]})");
        // A word counts only between two commas, hence the outer ones. The second word is a single
        // three-byte UTF-8 character.
        write("sensitive.word", ",badword,\xE5\x9D\x8F,");
        // Drops what an earlier test or loop round loaded, so the getters can only show data read
        // from the files just written.
        CGameCfg::instance()->reset();
    }

    // The search paths and root go back before the directory is deleted, so the file utilities are
    // not left pointing at a root that is gone.
    void TearDown() override {
        auto* files = engine::FileUtils::getInstance();
        files->setSearchPaths(savedPaths);
        files->setResourceRoot(savedRoot);
        CGameCfg::instance()->reset();
        fs::remove_all(root);
    }

    // Binary mode keeps line ends and UTF-8 bytes as given on every platform. The temporary stream
    // closes at the end of the statement, so the file is complete on return, and an existing file
    // is replaced, which lets prepare() run again.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(root / "res" / name, std::ios::binary) << text;
    }
};

TEST_F(ConfigFiles, LoadsTheFiveDocumentsAndTheWordList) {
    auto* cfg = CGameCfg::instance();
    ASSERT_TRUE(cfg->loadJsonCfg());
    EXPECT_EQ(CGameCfg::strValue(cfg->sys(), "domain"), "http://127.0.0.1:8080");
    EXPECT_EQ(CGameCfg::intValue(cfg->sys(), "channel"), 100);
    EXPECT_EQ(CGameCfg::intValue(cfg->sys(), "version"), 3);
    EXPECT_EQ(cfg->errValue(1002), "Connection failed.");
    // A negative code is found too, under the key "-5"; an unknown code gives an empty text.
    EXPECT_EQ(cfg->errValue(-5), "Negative.");
    EXPECT_EQ(cfg->errValue(9999), "");
    EXPECT_EQ(cfg->tipText("t"), "tip");
    // The '-' is taken out before the lookup, so "bad-word" is found as "badword".
    EXPECT_TRUE(cfg->isContainSensitive("a bad-word here"));
    EXPECT_TRUE(cfg->isContainSensitive("\xE5\x9D\x8F"));
    EXPECT_FALSE(cfg->isContainSensitive("good words"));
}

TEST_F(ConfigFiles, FailsOnAMissingOrBrokenDocumentKeepingTheEarlierOnes) {
    for (const char* broken : {"tip.json", "guide.json"}) {
        for (bool missing : {true, false}) {
            // Writes all files anew and resets the instance, so each of the four rounds has
            // exactly one fault.
            prepare();
            if (missing)
                fs::remove(root / "res" / broken);
            else
                write(broken, "{ not json");
            engine::LogCapture logs;
            auto* cfg = CGameCfg::instance();
            EXPECT_FALSE(cfg->loadJsonCfg()) << broken;
            EXPECT_TRUE(logs.contains(broken)) << logs.text();
            EXPECT_EQ(CGameCfg::strValue(cfg->sys(), "domain"), "http://127.0.0.1:8080");
            // With tip.json broken, guide() is null although guide.json is fine: loading stops at
            // the first failure and comes to guide.json after tip.json. The domain above is still
            // there because sys.json is read before both.
            EXPECT_EQ(cfg->guide(), nullptr);
        }
    }
}

TEST_F(ConfigFiles, AMissingWordListIsNoFailure) {
    fs::remove(root / "res" / "sensitive.word");
    auto* cfg = CGameCfg::instance();
    ASSERT_TRUE(cfg->loadJsonCfg());
    EXPECT_EQ(cfg->sensitiveWords(), "");
    EXPECT_FALSE(cfg->isContainSensitive("badword"));
}

TEST_F(ConfigFiles, FixedTablesAndMaps) {
    auto* cfg = CGameCfg::instance();
    ASSERT_TRUE(cfg->loadJsonCfg());
    // The titles checked below are the texts of name.json, "map1_name" giving "Harbour" for the
    // first map, so the documents are loaded beforehand.
    cfg->init();
    EXPECT_EQ(cfg->heroIds(), (std::vector<int>{101, 102, 103}));
    EXPECT_EQ(cfg->heroOffsets().at(102), (CfgOffset{0, -15}));
    EXPECT_EQ(cfg->npcOffsets().at(11), (CfgOffset{-2, 8}));
    EXPECT_EQ(cfg->npcOffsets().size(), 12u);
    EXPECT_EQ(cfg->gridPictures().at(4), "gemx.png");
    EXPECT_EQ(cfg->gridPictures().at(300), "seatx_3x3.png");
    EXPECT_EQ(cfg->domainOffset(303, 300), (CfgOffset{-51, -42}));

    ASSERT_EQ(cfg->maps().size(), 4u);
    EXPECT_EQ(cfg->maps()[0].id, "map1");
    EXPECT_EQ(cfg->maps()[0].icon, "img/maps/map_ico/map1.png");
    EXPECT_EQ(cfg->maps()[0].title, "Harbour");
    EXPECT_EQ(cfg->maps()[3].icon, "img/maps/map_ico/map4.png");
    EXPECT_EQ(cfg->maps()[3].title, "Snow");

    // a missing pair is added as (0, 0) and the same entry is returned again
    CfgOffset& added = cfg->domainOffset(301, 150);
    EXPECT_EQ(added, (CfgOffset{0, 0}));
    // Written through the reference: reading 5 back shows that the table itself changed and not a
    // copy.
    added.x = 5;
    EXPECT_EQ(cfg->domainOffset(301, 150).x, 5);
    EXPECT_EQ(cfg->domainOffset(301, 100), (CfgOffset{-28, -12}));
}

// Builds a message with one item, one hero and one offer. The hero has id 101 whatever the item is
// and takes its name from the item's, so two calls with different names collide on that id and
// show which record won.
Terminal::LoadItemConfig itemConfig(int itemId, const std::string& itemName, int luck,
                                    std::vector<int> signins, int rechargeId) {
    Terminal::LoadItemConfig cfg;
    auto* item = cfg.add_items();
    item->set_id(itemId);
    item->set_name(itemName);
    item->set_luckv(luck);
    auto* hero = cfg.add_heros();
    hero->set_id(101);
    hero->set_name(itemName + " hero");
    cfg.add_recharges()->set_id(rechargeId);
    for (int s : signins)
        cfg.add_signins(s);
    return cfg;
}

TEST(ItemTables, LaterRecordsReplaceByIdAndListsAreReplaced) {
    auto* cfg = CGameCfg::instance();
    cfg->reset();
    cfg->loadItemCfg(itemConfig(201, "first", 3, {10, 20}, 1));
    // Items and heroes are merged by id, so the second 201 and the second 101 win. Offers and
    // sign-ins are taken whole from the latest message, so {10, 20} followed by {30} leaves {30}.
    cfg->loadItemCfg(itemConfig(201, "second", 5, {30}, 2));

    CGameCfg::ItemCfg item;
    ASSERT_TRUE(cfg->findItem(201, &item));
    EXPECT_EQ(item.name(), "second");
    EXPECT_EQ(item.luckv(), 5);
    CGameCfg::HeroCfg hero;
    ASSERT_TRUE(cfg->findHero(101, &hero));
    EXPECT_EQ(hero.name(), "second hero");
    // a login after a reconnect resends the configuration: offers are not listed twice
    ASSERT_EQ(cfg->recharges().size(), 1u);
    EXPECT_EQ(cfg->recharges()[0].id(), 2);
    EXPECT_EQ(cfg->signins(), std::vector<int>{30});
    cfg->reset();
}

TEST(ItemTables, LookupsOfUnknownIdsInsertNothing) {
    auto* cfg = CGameCfg::instance();
    cfg->reset();
    cfg->loadItemCfg(itemConfig(201, "dice", 3, {}, 1));
    // Filled beforehand, to show that a failed lookup leaves the caller's object as it was.
    CGameCfg::ItemCfg untouched;
    untouched.set_name("kept");
    EXPECT_FALSE(cfg->findItem(999, &untouched));
    EXPECT_EQ(untouched.name(), "kept");
    EXPECT_FALSE(cfg->findHero(555, nullptr));
    // Still one entry in each table; a lookup through a map's operator[] would have added 999 and
    // 555.
    EXPECT_EQ(cfg->items().size(), 1u);
    EXPECT_EQ(cfg->heros().size(), 1u);
    cfg->reset();
}

// The merge runs on the message thread while scenes read on the main thread.
TEST(ItemTables, MergeAndReadsFromTwoThreads) {
    auto* cfg = CGameCfg::instance();
    cfg->reset();
    std::atomic<bool> done{false};
    std::thread merger([&] {
        // Each round resends the same ids, 200 to 219, with the round number as luckv. The table
        // therefore stays at 20 entries and ends with 299, the last round.
        for (int round = 0; round < 300; ++round) {
            Terminal::LoadItemConfig c;
            for (int id = 0; id < 20; ++id) {
                auto* item = c.add_items();
                item->set_id(200 + id);
                item->set_luckv(round);
            }
            c.add_signins(round);
            cfg->loadItemCfg(c);
        }
        done = true;
    });
    // The sum only gives the reads a use; it depends on timing and is not checked.
    int found = 0;
    while (!done) {
        CGameCfg::ItemCfg item;
        // This range reaches past 200 to 219 on both sides, so the reader meets present and absent
        // ids during the merge.
        for (int id = 190; id < 230; ++id)
            found += cfg->findItem(id, &item);
        found += static_cast<int>(cfg->signins().size());
    }
    // The thread must be joined before its object is destroyed, also if the checks below stop the
    // test early.
    merger.join();
    EXPECT_EQ(cfg->items().size(), 20u);
    CGameCfg::ItemCfg last;
    ASSERT_TRUE(cfg->findItem(205, &last));
    EXPECT_EQ(last.luckv(), 299);
    EXPECT_EQ(cfg->signins(), std::vector<int>{299});
    (void)found;
    cfg->reset();
}

}  // namespace
