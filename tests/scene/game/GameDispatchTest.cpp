// Game events from the control core's handlers to the scene's dispatch table: the record of
// each event, unknown and not yet handled types, and events and seats that make no sense.
#include <string>
#include <vector>

#include "ErrCode.h"
#include "GameFixture.h"
#include "engine/Log.h"
#include "game/CHero.h"
#include "net/cmsg.h"

namespace {

// Serializes the body as the server's messages are, so the tests go through the control core's own
// parsing. The error code is 0 unless given.
cmsg frame(uint16_t cmdId, const google::protobuf::MessageLite& body, uint16_t err = 0) {
    cmsg m;
    m.cmd = cmdId;
    m.err = err;
    m.data = body.SerializeAsString();
    return m;
}

// The next message of the game queue (the scene is not running, so nothing takes it first).
CUIMsg takeGameMsg() {
    // Takes the message off the queue. The result can be null when nothing was queued, so callers
    // check it first.
    return CGameControl::instance()->checkSceneMsg(kQidGame);
}

// Sets up a room behind the control core, so that handlers can look up roles by seat. Tests then
// either take the finished message from the queue and read its fields, or open a scene and record
// in m_seen which events reached the dispatch table.
class GameEvents : public GameSceneFixture {
  protected:
    void SetUp() override {
        GameSceneFixture::SetUp();
        // A two-seat room: the own role in seat 0 with domain 302, a computer player in 2.
        CGameControl* c = CGameControl::instance();
        c->role().setSeat(0);
        CUIMsg room = CGameControl::createUIMsg(cmd::kCreateRoom, 0);
        room.setInt("roomid", 77).setInt("playernum", 2).setInt("gamemode", 1);
        c->room().init(room.json());
        Terminal::JoinRoomRes join;
        auto* own = join.add_roles();
        own->set_seat(0);
        // Uses the local role's own id, so the entry in seat 0 stands for the same player.
        own->mutable_role()->set_roleid(c->role().roleid());
        own->mutable_role()->set_on_domain(302);
        own->mutable_role()->set_on_dice(201);
        auto* bot = join.add_roles();
        bot->set_seat(2);
        bot->mutable_role()->set_roleid(900001);
        bot->mutable_role()->set_nickname("Bot");
        bot->mutable_role()->set_on_hero(103);
        // The domains differ, 302 for the own role and 303 for the bot, so a test can tell whose
        // domain was copied into an event.
        bot->mutable_role()->set_on_domain(303);
        bot->mutable_role()->set_on_dice(202);
        c->room().join(join);
    }
    void TearDown() override {
        // CGameControl is one instance shared by the tests. The room is cleared before the base
        // tears down, or its seats would carry over into the next test.
        CGameControl::instance()->room().clear();
        GameSceneFixture::TearDown();
    }

    // Counts what each test row saw.
    void countRows(GameScene* game) {
        // Accepts type 3 with whatever sub-type. Rows must be added before the events are
        // delivered, and they write into this fixture.
        game->dispatch().addEvent(
            3, CGameDispatch::kAnySub, "bank",
            [this](GameScene&, const cJSON* e) { m_seen.push_back(json::i32Or(e, "event", -1)); });
        // Matches just type 6 with sub-type 9 and records 100 * 6 + 9 = 609, which cannot be
        // mistaken for the plain 3 of the other row.
        game->dispatch().addEvent(6, 9, "news tip", [this](GameScene&, const cJSON* e) {
            m_seen.push_back(100 * json::i32Or(e, "event", -1) + json::i32Or(e, "sub_event", -1));
        });
    }

    // In the order the handlers ran, so comparing the whole vector checks the sequence as well as
    // the number of calls.
    std::vector<int> m_seen;
};

// Three events of different kinds go in one message: the first sets four fields, the second adds
// cash and lists, the third carries result nodes. The test fixes the field names and defaults that
// the scene's handlers read.
TEST_F(GameEvents, RecordCarriesEveryFieldAndOnlyTheListsThatHaveItems) {
    Terminal::OccurGameEvent occur;
    auto* bought = occur.add_events();
    bought->set_event(7);
    bought->set_sub_event(1);
    bought->set_seat(2);
    bought->set_house_pos(4);
    auto* paid = occur.add_events();
    paid->set_event(7);
    paid->set_sub_event(6);
    paid->set_seat(0);
    paid->set_add_cash(300);
    paid->set_cur_cash(4700);
    paid->add_params(4);
    paid->add_params(5);
    paid->add_del_cards(12);
    paid->set_secs(95);
    auto* over = occur.add_events();
    over->set_event(10);
    over->set_sub_event(9);
    auto* node = over->add_nodes();
    node->set_seat(2);
    node->set_exp(30);
    node->set_coins(50);
    node->set_wealth(9000);
    node->set_win(1);
    CGameControl::instance()->dispatch(frame(cmd::kOccurGameEvent, occur));

    CUIMsg msg = takeGameMsg();
    ASSERT_NE(nullptr, msg);
    EXPECT_EQ(cmd::kOccurGameEvent, msg.getInt("cmd"));
    const cJSON* events = json::array(msg.json(), "events");
    ASSERT_EQ(3, json::size(events));
    const cJSON* e0 = cJSON_GetArrayItem(events, 0);
    const cJSON* e1 = cJSON_GetArrayItem(events, 1);
    const cJSON* e2 = cJSON_GetArrayItem(events, 2);
    // Lot bought: the buyer's domain from the room.
    EXPECT_EQ(303, json::i32Or(e0, "on_domain", -1));
    // Not in the server's event; it comes from the seat the fixture gave the own role.
    EXPECT_EQ(0, json::i32Or(e0, "myseat", -1));
    EXPECT_EQ(-1, json::i32Or(e0, "to_seat", 0)) << "an absent target is -1";
    // Read with a default of -1, so a key that is missing fails as well. Unset numbers must be
    // present and 0, whereas the empty lists below must be absent.
    for (const char* key : {"param", "add_gem", "cur_gem", "road_pos", "house_type", "house_lev",
                            "house_price", "rounds", "game_secs", "efid", "add_cash"})
        EXPECT_EQ(0, json::i32Or(e0, key, -1)) << key;
    EXPECT_FALSE(json::has(e0, "params"));
    EXPECT_FALSE(json::has(e0, "add_cards"));
    EXPECT_FALSE(json::has(e0, "nodes"));
    // Rent paid: no "on_domain", the lots counted, never the cards taken.
    EXPECT_FALSE(json::has(e1, "on_domain"));
    EXPECT_EQ(300, json::i32Or(e1, "add_cash", -1));
    // Sent as secs and read under another name, "game_secs".
    EXPECT_EQ(95, json::i32Or(e1, "game_secs", -1));
    EXPECT_EQ("[4,5]", json::print(json::array(e1, "params")));
    EXPECT_FALSE(json::has(e1, "del_cards"));
    EXPECT_EQ(R"([{"seat":2,"exp":30,"coins":50,"wealth":9000,"win":1}])",
              json::print(json::array(e2, "nodes")));
}

TEST_F(GameEvents, ABoughtLotOfASeatWithoutARoleHasDomainZero) {
    engine::LogCapture log;
    Terminal::OccurGameEvent occur;
    // The valid seat 2 comes last, so its domain also proves that the three seats before it did
    // not end the conversion.
    for (int seat : {-1, 1, 4, 2}) {
        auto* e = occur.add_events();
        e->set_event(7);
        e->set_sub_event(1);
        e->set_seat(seat);
    }
    CGameControl::instance()->dispatch(frame(cmd::kOccurGameEvent, occur));
    CUIMsg msg = takeGameMsg();
    ASSERT_NE(nullptr, msg);
    const cJSON* events = json::array(msg.json(), "events");
    ASSERT_EQ(4, json::size(events));
    // Seat 1 is empty in a two-seat game; -1 and 4 are no seats at all.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, json::i32Or(cJSON_GetArrayItem(events, i), "on_domain", -1)) << i;
    EXPECT_EQ(303, json::i32Or(cJSON_GetArrayItem(events, 3), "on_domain", -1));
    EXPECT_TRUE(log.contains("seat 1 holds no role")) << log.text();
}

// The same broken body is sent under two commands, as each has its own message type to parse.
// Neither may leave anything in the queue, and each must name its type in the log.
TEST_F(GameEvents, ABodyThatDoesNotParseIsDroppedBeforeTheScene) {
    engine::LogCapture log;
    cmsg bad;
    bad.cmd = cmd::kOccurGameEvent;
    bad.data = std::string("\x0a\xff\xff\xff", 4);
    CGameControl::instance()->dispatch(bad);
    bad.cmd = cmd::kRoundTurn;
    CGameControl::instance()->dispatch(bad);
    EXPECT_EQ(0u, CGameControl::instance()->queuedCount(kQidGame));
    EXPECT_TRUE(log.contains("Terminal.OccurGameEvent parse fail")) << log.text();
    EXPECT_TRUE(log.contains("Terminal.RoundTurn parse fail")) << log.text();
}

TEST_F(GameEvents, UnknownTypeIsLoggedAndTheRestOfTheListStillPlays) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    countRows(game);
    engine::LogCapture log;
    Terminal::OccurGameEvent occur;
    // Known and unknown types alternate. 3/0 and 3/4 both reach the row for all sub-types and 6/9
    // its exact row, while 12 and 0 are logged, which leaves 3, 609, 3.
    for (auto [type, sub] :
         {std::pair{3, 0}, std::pair{12, 0}, std::pair{6, 9}, std::pair{0, 0}, std::pair{3, 4}}) {
        auto* e = occur.add_events();
        e->set_event(type);
        e->set_sub_event(sub);
    }
    CGameControl::instance()->dispatch(frame(cmd::kOccurGameEvent, occur));
    m_driver.step(1);
    EXPECT_EQ((std::vector<int>{3, 609, 3}), m_seen);
    EXPECT_TRUE(log.contains("No such event[12]")) << log.text();
    EXPECT_TRUE(log.contains("No such event[0]")) << log.text();
    EXPECT_EQ(1, game->dispatch().skipped(12, 0));
}

// Unlike an unknown type, type 10 is known and just its sub-type 99 has no row. Each occurrence is
// counted, but the log line appears a single time so that a repeated event does not flood it.
TEST_F(GameEvents, AKnownTypeWithoutItsHandlerYetIsLoggedOnceAndSkipped) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    countRows(game);
    engine::LogCapture log;
    for (int round = 0; round < 3; ++round) {
        Terminal::OccurGameEvent occur;
        // Every type has its feature now: a sub-type no row names stands for one still to come.
        auto* gem = occur.add_events();
        gem->set_event(10);
        gem->set_sub_event(99);
        auto* bank = occur.add_events();
        bank->set_event(3);
        CGameControl::instance()->dispatch(frame(cmd::kOccurGameEvent, occur));
        m_driver.step(1);
    }
    EXPECT_EQ((std::vector<int>{3, 3, 3}), m_seen);
    EXPECT_EQ(3, game->dispatch().skipped(10, 99));
    const std::string text = log.text();
    const std::string line = "game event 10/99 has no handler yet";
    const auto first = text.find(line);
    ASSERT_NE(std::string::npos, first) << text;
    // Searches on from one past the first match; finding nothing more proves that the line was
    // written once over three rounds.
    EXPECT_EQ(std::string::npos, text.find(line, first + 1)) << "logged once\n" << text;
}

// Mixes bad messages with two usable events. The first 3 comes from the list with the number,
// string and null in it, the second from the event whose sub-type is far outside the int range and
// still meets the row for all sub-types. The event number "3" given as a string does not count.
TEST_F(GameEvents, MalformedEventListsAndEventsAreSkipped) {
    GameScene* game = openScene();
    ASSERT_NE(nullptr, game);
    countRows(game);
    engine::LogCapture log;
    // "events" of another type, entries that are no objects, an event number that is a string.
    for (const char* text : {
             R"({"cmd":1403,"err":0,"events":{"event":3}})",
             R"({"cmd":1403,"err":0,"events":[3,"x",null,{"event":3}]})",
             R"({"cmd":1403,"err":0,"events":[{"event":"3"},{"event":3,"sub_event":1e12}]})",
             R"({"cmd":1403,"err":0,"events":[]})",
             R"({"cmd":1403,"err":0})",
             R"({"cmd":1404,"err":0,"init_seats":"x","dicemotion":[1]})",
         })
        post(CUIMsg::parse(text));
    // Six messages were posted, and six steps give the scene time to take them all.
    m_driver.step(6);
    EXPECT_EQ((std::vector<int>{3, 3}), m_seen);
    EXPECT_TRUE(log.contains("\"events\" is not a list")) << log.text();
    // The round turn's "init_seats" is a string, so no hero may have been made from it.
    EXPECT_TRUE(game->heroes().empty());
}

TEST_F(GameEvents, InitSeatsOutsideTheGameOrWithoutARoleAreHandledAsDefaults) {
    GameScene* game = openOn(serverBoard("map1"));
    ASSERT_NE(nullptr, game);
    engine::LogCapture log;
    Terminal::RoundTurn turn;
    // Seats 0 and 2 hold roles, 1 is inside the game but empty, and 7 and -1 do not exist. Each
    // gets the same cards, so that keeping another seat's hand would show.
    for (int seat : {0, 2, 7, -1, 1}) {
        auto* s = turn.add_init_seats();
        s->set_seat(seat);
        s->set_pos(seat == 2 ? 5 : 0);
        s->set_dir(2);
        s->set_cash(5000);
        auto* card = s->add_cards();
        card->set_first(12);
        card->set_second(2);
        auto* pcard = s->add_pcards();
        pcard->set_first(30);
        pcard->set_second(6);
    }
    // A move by a seat that has no hero: its walk is skipped, its events still play.
    auto* motion = turn.mutable_dicemotion();
    motion->set_seat(3);
    motion->add_steps(1);
    motion->add_events()->set_event(3);
    CGameControl::instance()->dispatch(frame(cmd::kRoundTurn, turn));

    CUIMsg msg = takeGameMsg();
    ASSERT_NE(nullptr, msg);
    EXPECT_EQ(0, msg.getInt("myseat", -1));
    const cJSON* seats = json::array(msg.json(), "init_seats");
    // The order sent is kept among those that remain: seat 0, seat 2, then the empty seat 1.
    ASSERT_EQ(3, json::size(seats)) << msg.print();  // 7 and -1 dropped
    const cJSON* own = cJSON_GetArrayItem(seats, 0);
    const cJSON* bot = cJSON_GetArrayItem(seats, 1);
    const cJSON* empty = cJSON_GetArrayItem(seats, 2);
    EXPECT_EQ("[[12,2]]", json::print(json::array(own, "cards")));
    EXPECT_FALSE(json::has(bot, "cards")) << "only the local seat's hand";
    EXPECT_EQ(103, json::i32Or(bot, "on_hero", -1));
    EXPECT_EQ("Bot", json::textOr(bot, "nickname"));
    EXPECT_EQ(0, json::i32Or(empty, "roleid", -1));
    // The default "x" separates a name that is present but empty from one that is missing.
    EXPECT_EQ("", json::textOr(empty, "nickname", "x"));
    const cJSON* dm = msg.getObject("dicemotion");
    EXPECT_EQ(0, json::i32Or(dm, "on_dice", -1)) << "seat 3 is empty";
    // One entry, although all five seats sent the same pair: the special cards are taken from the
    // local seat and stored in the role, not in the message.
    EXPECT_EQ((std::vector<CRole::ItemCount>{{30, 6}}), CGameControl::instance()->role().pcards());

    // The scene: heroes for seats 0, 1 and 2; the walk of seat 3 skipped, its event played.
    game->dispatch().addEvent(3, CGameDispatch::kAnySub, "bank",
                              [this](GameScene&, const cJSON*) { m_seen.push_back(3); });
    // The handler is added before this, as the event inside the dice motion plays during delivery.
    deliver(std::move(msg));
    // The empty seat 1 gets a hero as well; a missing role does not remove the seat from the
    // board.
    EXPECT_EQ(3u, game->heroes().size());
    EXPECT_EQ(nullptr, game->hero(3));
    ASSERT_NE(nullptr, game->hero(2));
    EXPECT_EQ(5, game->hero(2)->pos());
    EXPECT_EQ((std::vector<int>{3}), m_seen);
    EXPECT_TRUE(log.contains("init seat 7 is outside 0-3")) << log.text();
    EXPECT_TRUE(log.contains("seat 3 has no hero")) << log.text();
}

// Both ways of placing a hero are tried with a position the map does not have: the starting place
// 99999 and a step to -4. The hero must still be created and must stay at 0.
TEST_F(GameEvents, AHeroOnARoadPositionTheBoardLacksStaysWhereItIs) {
    GameScene* game = openOn(serverBoard("map1"));
    ASSERT_NE(nullptr, game);
    const CUIMsg turn = CUIMsg::parse(
        R"({"cmd":1404,"err":0,"init_seats":[{"seat":0,"pos":99999,"dir":9,"on_hero":101}],
            "dicemotion":{"seat":0,"steps":[-4]}})");
    // The message is const, so a copy is handed over for delivery.
    deliver(turn.clone());
    CHero* hero = game->hero(0);
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(0, hero->pos()) << "neither 99999 nor -4 is on the board";
    EXPECT_EQ(CHero::DIR_NORTH, hero->dir()) << "an unknown direction faces north";
}

}  // namespace
