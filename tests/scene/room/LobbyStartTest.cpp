// The lobby's four start buttons and the answers that take the lobby into a room.
#include "RoomEntryFixture.h"
#include "room/CreateRoom.h"
#include "room/Room.h"

namespace {

// Checks both halves of the way into a room without a server: what a button tap sends, read as
// frames off the loopback peer, and what a hand-made answer does to the scene stack. Asks are read
// with asksSoFar after a frame has run; answers go in through fromGate, wait in a queue and take
// effect when the lobby polls it in a later frame.
class LobbyStart : public RoomEntryScene {};

}  // namespace

TEST_F(LobbyStart, MatchButtonsAskForTheirSearch) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    struct Case {
        engine::Node* button;
        int autotype;
    } cases[] = {{w->button1v1(), 1}, {w->button2v2(), 2}};
    for (const Case& c : cases) {
        driver().tapNode(c.button);
        driver().step(1);
        const std::vector<cmsg> asks = asksSoFar();
        // A read takes the asks since the previous one, so a count of one holds for this button
        // alone, in the second round too.
        ASSERT_EQ(1u, asks.size()) << c.autotype;
        ASSERT_EQ(cmd::kFastMatch, asks[0].cmd);
        const auto ask = parsed<Terminal::FastMatchAsk>(asks[0]);
        EXPECT_EQ(c.autotype, ask.autotype());
        EXPECT_FALSE(ask.docancel());
        // Nothing opens before the server answers.
        EXPECT_EQ(nullptr, w->child(World::kAutoMatchPanel));
        EXPECT_EQ(w, find<World>());
    }
}

TEST_F(LobbyStart, TeamButtonAsksForATeamRoom) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    driver().tapNode(w->buttonTeam());
    driver().step(1);
    const std::vector<cmsg> asks = asksSoFar();
    ASSERT_EQ(1u, asks.size());
    ASSERT_EQ(cmd::kCreateRoom, asks[0].cmd);
    const auto ask = parsed<Terminal::CreateRoomAsk>(asks[0]);
    EXPECT_EQ(3, ask.playernum());
    EXPECT_EQ(1, ask.gamemode());
    EXPECT_EQ("", ask.mapname());
    EXPECT_EQ("", ask.pw());
    EXPECT_TRUE(ask.automatch());
    EXPECT_EQ(w, find<World>());
}

TEST_F(LobbyStart, CustomRoomButtonOpensTheDialogOverTheLobby) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    driver().tapNode(w->buttonCustom());
    driver().step(1);
    EXPECT_NE(nullptr, find<CreateRoom>());
    // The dialog is a scene of its own pushed over the lobby; opening it asks the server nothing.
    EXPECT_EQ(2u, engine::Director::getInstance()->sceneCount());
    EXPECT_TRUE(asksSoFar().empty());
}

TEST_F(LobbyStart, ATeamRoomAnswerPushesTheRoomScene) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Terminal::CreateRoomRes res;
    res.set_roomid(8);
    res.set_playernum(3);
    res.set_gamemode(1);
    res.set_automatch(true);
    fromGate(cmd::kCreateRoom, res);
    ASSERT_TRUE(frameUntil([&] { return find<Room>() != nullptr; })) << driver().dump();
    EXPECT_EQ(2u, engine::Director::getInstance()->sceneCount());
    // An answer left in the queue would still be there for the next scene that polls it.
    EXPECT_EQ(0u, control()->queuedCount(kQidWorld));
}

TEST_F(LobbyStart, ARefusedTeamRoomShowsItsTextInTheLobby) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Terminal::CreateRoomRes res;
    res.set_automatch(true);
    // The refusal is in the frame's error code, not in the body; the text shown is looked up from
    // that code.
    fromGate(cmd::kCreateRoom, res, err::kBusy);
    driver().step(2);
    EXPECT_EQ(w, find<World>());
    EXPECT_EQ(1u, engine::Director::getInstance()->sceneCount());
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kBusy), tipDialogs()[0]->text());
}

TEST_F(LobbyStart, AJoinedRoomPushesTheRoomSceneOverTheLobby) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Terminal::JoinRoomRes res;
    res.mutable_room()->set_roomid(14);
    res.mutable_room()->set_playernum(2);
    res.mutable_room()->set_gamemode(1);
    res.mutable_room()->set_mapname("map2");
    auto* me = res.add_roles();
    // The second player of this two-player room sits in seat 2, with the host in seat 0.
    me->set_seat(2);
    me->mutable_role()->set_roleid(4711);
    auto* host = res.add_roles();
    host->set_seat(0);
    host->set_ready(true);
    host->mutable_role()->set_roleid(12);
    host->mutable_role()->set_nickname("Basil");
    fromGate(cmd::kJoinRoom, res);
    ASSERT_TRUE(frameUntil([&] { return find<Room>() != nullptr; })) << driver().dump();
    EXPECT_EQ(2u, engine::Director::getInstance()->sceneCount());
    // Leaving the room comes back to this lobby.
    engine::Director::getInstance()->popScene();
    driver().step(1);
    // The same pointer as at the start: the lobby was kept under the room, not built anew.
    EXPECT_EQ(w, find<World>());
}
