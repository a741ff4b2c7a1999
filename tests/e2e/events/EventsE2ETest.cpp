// Board events forced through the real stand-in server's control channel: a player begins a
// room against a computer player, enters the game scene headless, and every event kind and
// sub-kind the server sends is shown on the board, the heroes, the seats panel and in a tip.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "config/TextFormat.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Text.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "game/CNpc.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

// The fixture gives this token to the server and post() sends it with each request, so both sides
// must use this one constant.
constexpr const char* kToken = "events-token";

// libcurl write callback, called once per chunk of the reply. It must return the full size * n,
// because libcurl takes a smaller count as a write error and aborts the transfer.
size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// One request to the server's loopback control channel; the HTTP status.
long post(uint16_t port, const std::string& path, const std::string& body) {
    // The handle and the header list below are owned by unique_ptr, so they are freed on return.
    // The list has to outlive curl_easy_perform because libcurl keeps only its pointer.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    std::string reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Without a write callback libcurl would print the reply body to stdout, in the middle of the
    // test output.
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    // curl_easy_setopt is variadic, so number options must really be of type long. That is why
    // this is 10L and the body size below is cast.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    const std::string header = std::string("X-Test-Token: ") + kToken;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, header.c_str()), curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // CURLOPT_POSTFIELDS keeps the pointer and copies nothing. The body is the caller's string,
    // which lives until post() returns.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // Stays 0 when the transfer itself fails, so a caller that expects 200 fails on a dead
    // connection as well as on a refused request.
    long status = 0;
    if (curl_easy_perform(curl.get()) == CURLE_OK)
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Child name of an NPC on the road layer, padded to two digits: 3 gives "NPC03", 12 gives "NPC12".
// Even the longest int needs only 15 of the 16 bytes with its terminator.
std::string npcName(int pos) {
    char name[16];
    std::snprintf(name, sizeof name, "NPC%02d", pos);
    return name;
}

class BoardEvents : public ServerFixture {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.testMode = true;
        c.testToken = kToken;
    }

    // The server runs before the client opens. A fatal failure inside a helper only leaves that
    // helper, so each one is wrapped to stop SetUp too; TearDown still runs after such a stop and
    // must cope with a half-built fixture.
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("events_e2e"));
        // The case table looks up some of its expected tips through this config.
        CGameCfg::instance()->init();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::loadBoardPictures());
    }
    // Undoes the steps in reverse: scene first, then the client's game and gate link, and the
    // server fixture last.
    void TearDown() override {
        // m_game is still null when the test failed before the game scene was entered, and then
        // there is no scene of ours to pop.
        if (m_game) engine::Director::getInstance()->popScene();
        HeadlessClient::leaveGame(m_gate);
        ServerFixture::TearDown();
    }

    // Logs in, begins a room for two on map1 and enters its game scene with both heroes.
    void enterGame() {
        ASSERT_TRUE(HeadlessClient::logInWithRole(server->gatePort(), "events_e2e", "Pilotevents",
                                                  &m_gate));
        m_game = HeadlessClient::enterTwoSeatGame("map1");
        ASSERT_NE(nullptr, m_game);
        // The scene exists before its seats panel does, and coins() and the gem checks use the
        // panel without a null test.
        ASSERT_TRUE(frameUntil([&] { return m_game->seatsPanel() != nullptr; }));
        CGameControl* control = CGameControl::instance();
        m_room = control->room().roomid();
        m_own = control->role().seat();
        // The code takes the two seats in play to be 0 and 2: own seat 0 gives 2 for the other,
        // own seat 2 gives 0.
        m_other = m_own == 0 ? 2 : 0;
    }

    // Forces one list of events (wire field names) to every seat, as 1403 or inside a 1404.
    void force(const std::string& list, int as = cmd::kOccurGameEvent) {
        // Room 7 with own seat 0 gives {"room":7,"as":...,"seat":2,"events":[...]}. The list is
        // spliced in as it is, so it must already be a JSON array.
        const std::string body =
            "{\"room\":" + std::to_string(m_room) + ",\"as\":" + std::to_string(as) +
            ",\"seat\":" + std::to_string(m_other) + ",\"events\":" + list + "}";
        // A 200 says only that the server took the request. The events reach the client over its
        // game connection in later frames, so callers poll for the effect.
        ASSERT_EQ(200, post(server->controlPort(), "/test/game/events", body)) << body;
    }

    // A tip with this text waits or shows.
    bool tipSeen(const std::string& text) const {
        // A null node, or one without a Text child named TEXT, counts as no match, so other
        // children of the UI layer can be passed in as well. The text must be equal in full.
        auto matches = [&](const engine::Node* n) {
            const auto* label =
                n ? dynamic_cast<const engine::ui::Text*>(n->child("TEXT")) : nullptr;
            return label && label->string() == text;
        };
        // Tips can wait in a queue behind earlier ones, so a case need not wait for its own to
        // come up: the queue is searched first, then what is on the UI layer.
        for (std::size_t i = 0; i < m_game->pendingTipCount(); ++i)
            if (matches(m_game->pendingTip(i))) return true;
        for (const engine::Node* n : m_game->uiLayer()->children())
            if (matches(n)) return true;
        return false;
    }

    // Rounds shown on a hero's state icon, or -1 when the hero, its state list, the icon or the
    // number is absent. As -1 is no round count, a case can wait for it to see that a state has
    // gone.
    int stateRounds(int seat, int state) const {
        CHero* h = m_game->hero(seat);
        const engine::Node* icon =
            h && h->stateList() ? h->stateList()->child(CHero::stateName(state, 0)) : nullptr;
        const CRoundsLabel* num = icon ? CRoundsLabel::of(icon) : nullptr;
        return num ? num->value() : -1;
    }
    // Compared as text, just as the panel shows it. A missing seat item or label gives "", which
    // equals none of the expected amounts.
    std::string coins(int seat) const {
        CSeatNode* item = m_game->seatsPanel()->seatItem(seat);
        return item && item->coinsText() ? item->coinsText()->string() : "";
    }
    const CNpc* roadNpc(int pos) const {
        return dynamic_cast<const CNpc*>(m_game->roadLayer()->child(npcName(pos)));
    }
    // Id of the NPC that goes with the hero, 0 for none; ids run from 1 to 13, so 0 is free. The
    // seat must have a hero, as that pointer is not tested.
    int godOf(int seat) const {
        const auto* god = dynamic_cast<const CNpc*>(m_game->hero(seat)->npc());
        return god ? god->npcId() : 0;
    }

    engine::TestDriver m_driver;
    // Set by enterGame() and borrowed from the scene stack; TearDown pops the scene and does not
    // delete it.
    GameScene* m_game = nullptr;
    int m_gate = 0;
    uint32_t m_room = 0;
    int m_own = 0;
    int m_other = 2;
};

// Short on purpose: the case table splices seats and grids into its JSON with it many times.
std::string n(int v) {
    return std::to_string(v);
}

// One row of the table: a list of events to force and what must be seen afterwards.
struct Case {
    std::string events;
    std::string tip;  // "" when the case checks only the board
    // Rows without a board check pass nullptr, which makes an empty function. The loop tests it
    // first because calling an empty std::function throws.
    std::function<bool()> shown;
};

// The rows share one game and run in order, so later ones build on earlier ones. The first puts
// NPC 3 on grid 10 and the second expects it gone after the robbery. Moving or dropping a row can
// break those after it.
TEST_F(BoardEvents, EveryKindForcedByTheServerShowsOnTheBoardTheSeatsAndInATip) {
    ASSERT_NO_FATAL_FAILURE(enterGame());
    // The lambdas in the table capture these locals by reference, which holds because the table is
    // used up within this test.
    const int own = m_own;
    const int other = m_other;
    const std::string me = n(own);
    const std::string it = n(other);
    // Grids no hero stands on, for the road NPCs and the arrest.
    const int a = 10, b = 11, c = 12;
    const std::string name = m_game->nickname(other);
    // Some expected tips contain the nickname, and an empty one would prove nothing about it being
    // filled in.
    ASSERT_FALSE(name.empty());

    // Checks read the cur_ value, which the panel must show as sent. The amounts still form a
    // chain: other seat 4321 - 500 = 3821; own seat 7600 + 1000 = 8600, then - 800 = 7800; gems 42
    // - 2 = 40, then + 3 = 43. NPC 11 arrives with 3 rounds, is set to 2, and at 0 is gone along
    // with state 8.
    std::vector<Case> cases = {
        {"[{\"event\":10,\"sub_event\":2,\"road_pos\":" + n(a) + ",\"param\":3}]", "",
         [&] { return roadNpc(a) && roadNpc(a)->npcId() == 3; }},
        {"[{\"event\":8,\"sub_event\":3,\"seat\":" + it + ",\"road_pos\":" + n(a) +
             ",\"add_cash\":-500,\"cur_cash\":4321,\"param\":500}]",
         "A robber took 500 coins.", [&] { return !roadNpc(a) && coins(other) == "4321"; }},
        {"[{\"event\":1,\"sub_event\":0,\"seat\":" + me + ",\"add_gem\":3,\"cur_gem\":42}]",
         "Found 3 gems!", [&] { return m_game->seatsPanel()->getSeatGems() == 42; }},
        {"[{\"event\":2,\"sub_event\":0,\"seat\":" + it + ",\"param\":2}]",
         "Caught! Off to prison.", [&] { return stateRounds(other, 1) == 2; }},
        {"[{\"event\":3,\"sub_event\":0,\"seat\":" + me + ",\"add_cash\":600,\"cur_cash\":7600}]",
         "The bank pays interest: 600 coins.", [&] { return coins(own) == "7600"; }},
        {"[{\"event\":4,\"sub_event\":0,\"seat\":" + it + ",\"add_cash\":-500,\"cur_cash\":3821}]",
         "Hospital bill: cash -500.", [&] { return coins(other) == "3821"; }},
        {"[{\"event\":5,\"sub_event\":0,\"seat\":" + it + ",\"add_cards\":[3,4]}]",
         "Drew 2 prop card(s).", nullptr},
        {"[{\"event\":6,\"sub_event\":1,\"seat\":" + it + ",\"param\":0}]",
         "Earthquake! 0 house(s) collapsed.", nullptr},
        {"[{\"event\":6,\"sub_event\":2,\"seat\":" + it + ",\"road_pos\":" + n(b) +
             ",\"param\":3}]",
         "Caught speeding and sent to prison.",
         [&] { return m_game->hero(other)->pos() == b && stateRounds(other, 1) == 3; }},
        {"[{\"event\":6,\"sub_event\":3,\"seat\":" + it + "}]",
         "A storm flattened every house on this street.", nullptr},
        {"[{\"event\":6,\"sub_event\":4,\"seat\":" + it + ",\"param\":1}]",
         "Food poisoning: asleep for a while.", [&] { return stateRounds(other, 8) == 1; }},
        {"[{\"event\":6,\"sub_event\":5,\"seat\":" + it + ",\"params\":[3]}]",
         "Pickpockets! Some prop cards were lost.", nullptr},
        {"[{\"event\":6,\"sub_event\":6,\"seat\":" + me + ",\"add_cash\":1000,\"cur_cash\":8600}]",
         "Lottery win: 1000 coins!", [&] { return coins(own) == "8600"; }},
        {"[{\"event\":6,\"sub_event\":7,\"seat\":" + it + ",\"param\":9}]",
         "Found a prop card lying in the street.", nullptr},
        {"[{\"event\":6,\"sub_event\":8,\"seat\":" + me + ",\"add_cash\":-800,\"cur_cash\":7800}]",
         "Fined for littering: cash -800.", [&] { return coins(own) == "7800"; }},
        {"[{\"event\":6,\"sub_event\":9,\"seat\":" + it + ",\"param\":10}]",
         "Property boom: every lot price goes up 10 per cent.", nullptr},
        {"[{\"event\":6,\"sub_event\":10,\"seat\":" + it + ",\"param\":2}]",
         "Blessed: no rent to pay for 2 rounds.", [&] { return stateRounds(other, 5) == 2; }},
        {"[{\"event\":8,\"sub_event\":1,\"seat\":" + it + ",\"road_pos\":-1}]",
         "A roadblock! The walk ends here.", nullptr},
        {"[{\"event\":8,\"sub_event\":2,\"seat\":" + it + ",\"road_pos\":-1,\"param\":1}]",
         "Bitten by a vicious dog: out for 1 round(s).",
         [&] { return stateRounds(other, 7) == 1; }},
        {"[{\"event\":8,\"sub_event\":4,\"seat\":" + me +
             ",\"road_pos\":-1,\"cur_gem\":40,\"param\":2}]",
         "A thief stole 2 gem(s).", [&] { return m_game->seatsPanel()->getSeatGems() == 40; }},
        {"[{\"event\":8,\"sub_event\":13,\"seat\":" + me +
             ",\"road_pos\":-1,\"cur_gem\":43,\"param\":3}]",
         "A treasure chest with 3 gems inside!",
         [&] { return m_game->seatsPanel()->getSeatGems() == 43; }},
        {"[{\"event\":8,\"sub_event\":9,\"seat\":" + it +
             ",\"road_pos\":-1,\"rounds\":3,\"params\":[4],\"param\":1}]",
         "The Bad-Luck God tags along: 1 card(s) lost.", [&] { return godOf(other) == 9; }},
        {"[{\"event\":8,\"sub_event\":10,\"seat\":" + it +
             ",\"road_pos\":-1,\"rounds\":3,\"params\":[4],\"param\":1}]",
         "The Fortune God tags along: 1 card(s) gained.", [&] { return godOf(other) == 10; }},
        {"[{\"event\":8,\"sub_event\":11,\"seat\":" + it + ",\"road_pos\":-1,\"rounds\":3}]",
         "The Muddle God tags along: asleep for 3 round(s).",
         [&] { return godOf(other) == 11 && stateRounds(other, 8) == 3; }},
        {"[{\"event\":10,\"sub_event\":4,\"seat\":" + it + ",\"param\":11,\"rounds\":2}]", "",
         [&] { return CRoundsLabel::of(m_game->hero(other)->npc())->value() == 2; }},
        {"[{\"event\":10,\"sub_event\":4,\"seat\":" + it + ",\"param\":11,\"rounds\":0}," +
             "{\"event\":10,\"sub_event\":4,\"seat\":" + it + ",\"param\":8,\"rounds\":0}]",
         "", [&] { return godOf(other) == 0 && stateRounds(other, 8) == -1; }},
        {"[{\"event\":10,\"sub_event\":2,\"road_pos\":" + n(c) + ",\"param\":13}," +
             "{\"event\":10,\"sub_event\":3,\"road_pos\":" + n(c) + ",\"rounds\":0}]",
         "", [&] { return !roadNpc(c); }},
        {"[{\"event\":11,\"sub_event\":1,\"seat\":" + it + ",\"param\":6,\"efid\":1}]",
         "The Builder God raises a house for " + name + ".", nullptr},
        {"[{\"event\":11,\"sub_event\":1,\"seat\":" + it + ",\"param\":8,\"efid\":0}]",
         CGameCfg::instance()->tipText("on_npc8-0"), nullptr},
        {"[{\"event\":11,\"sub_event\":2,\"seat\":" + it + ",\"param\":10302,\"efid\":1}]",
         fillText(CGameCfg::instance()->tipText("on_card10302-1"), {name}), nullptr},
        {"[{\"event\":11,\"sub_event\":3,\"seat\":" + it + "}]", name + " is resting at the hotel.",
         nullptr},
        {"[{\"event\":11,\"sub_event\":4,\"seat\":" + it + "}]", name + " is still in prison.",
         nullptr},
    };
    // These NPCs differ only in id, so their rows are generated, with the tip looked up by key: 5
    // gives "on_npc5-0". The id is captured by value because the lambda runs after this loop has
    // ended. Each check expects the new NPC in place of the previous one.
    for (int god : {5, 6, 7, 8, 12})
        cases.push_back({"[{\"event\":8,\"sub_event\":" + n(god) + ",\"seat\":" + it +
                             ",\"road_pos\":-1,\"rounds\":3}]",
                         CGameCfg::instance()->tipText("on_npc" + n(god) + "-0"),
                         [this, other, god] { return godOf(other) == god; }});
    for (const Case& k : cases) {
        // Names the failing row by its JSON, since the rows share the same source lines.
        SCOPED_TRACE(k.events);
        ASSERT_NO_FATAL_FAILURE(force(k.events));
        // Tip and board must both hold in the same frame, within three seconds; an empty tip or
        // check counts as met. EXPECT lets the remaining rows run after a miss, while a failed
        // force() above ends the test.
        EXPECT_TRUE(
            frameUntil([&] { return (k.tip.empty() || tipSeen(k.tip)) && (!k.shown || k.shown()); },
                       std::chrono::seconds(3)));
    }

    // The same events after a move: inside a round turn of the other seat.
    ASSERT_NO_FATAL_FAILURE(
        force("[{\"event\":1,\"sub_event\":0,\"seat\":" + me + ",\"add_gem\":5,\"cur_gem\":48}]",
              cmd::kRoundTurn));
    // The last row to change the gems left 43, so 48 can come only from the event carried in the
    // round turn.
    EXPECT_TRUE(frameUntil([&] { return m_game->seatsPanel()->getSeatGems() == 48; },
                           std::chrono::seconds(3)));
}

// Six bad entries are followed by one good one, which serves as the end mark: when its effect
// shows, the client has got past the bad ones.
TEST_F(BoardEvents, MalformedEventsFromTheServerAreLoggedAndSkipped) {
    ASSERT_NO_FATAL_FAILURE(enterGame());
    // Capturing starts before the events are forced, so that their log lines land in it.
    engine::LogCapture log;
    const std::string me = n(m_own);
    ASSERT_NO_FATAL_FAILURE(
        force("[{\"event\":12,\"sub_event\":1,\"seat\":0},"
              "{\"event\":2,\"sub_event\":0,\"seat\":7,\"param\":2},"
              "{\"event\":8,\"sub_event\":14,\"seat\":0,\"road_pos\":-1},"
              "{\"event\":10,\"sub_event\":2,\"road_pos\":4000,\"param\":3},"
              "{\"event\":10,\"sub_event\":2,\"road_pos\":3,\"param\":0},"
              "{\"event\":11,\"sub_event\":1,\"seat\":" +
              me +
              ",\"param\":12,\"house_pos\":4000},"
              "{\"event\":1,\"sub_event\":0,\"seat\":" +
              me + ",\"add_gem\":1,\"cur_gem\":77}]"));
    // Waiting here keeps the log checks from running before the list has been played. It is an
    // ASSERT because the checks below mean nothing if the list stopped halfway.
    ASSERT_TRUE(frameUntil([&] { return m_game->seatsPanel()->getSeatGems() == 77; },
                           std::chrono::seconds(3)))
        << "the last event of the list still played";
    // Neither the event for seat 7 nor the NPC with id 0 on grid 3 may leave anything behind on
    // the board.
    EXPECT_EQ(2u, m_game->heroes().size());
    EXPECT_EQ(nullptr, roadNpc(3));
    // One expected log piece for each bad entry, in the order of the list, so an entry that is
    // dropped silently fails the test too.
    EXPECT_TRUE(log.contains("No such event[12]"));
    EXPECT_TRUE(log.contains("seat 7 has no hero"));
    EXPECT_TRUE(log.contains("NPC 14 is not one of 1-13"));
    EXPECT_TRUE(log.contains("road position 4000, not on the board"));
    EXPECT_TRUE(log.contains("npc: id 0 is not one of 1-13"));
    EXPECT_TRUE(log.contains("lot 4000 has no house"));
}

}  // namespace
