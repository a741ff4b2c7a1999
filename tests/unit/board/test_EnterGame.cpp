/*
 * Follows an EnterGame message from dispatch to the board in use. CGameControl parses the body,
 * keeps the new map as pending and queues one message for the room and one for the game scene; the
 * board changes only when takePendingGameMap is called. Most of the tests call dispatch directly
 * on a client that is not started, while the guide tests go through pushGuideEnterGame with a
 * guide map file of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BoardMaps.h"
#include "ErrCode.h"
#include "control/CGameControl.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "net/CClient.h"
#include "support/TestDir.h"
#include "support/Wait.h"

namespace {

std::string enterBody(const Terminal::GameMap& map, int ticket = 2, int coin = 100) {
    Terminal::EnterGame e;
    *e.mutable_gamemap() = map;
    e.set_refresh_ticket(ticket);
    e.set_refresh_coin(coin);
    return e.SerializeAsString();
}

cmsg frame(uint16_t c, uint16_t e, const std::string& data) {
    cmsg m;
    m.cmd = c;
    m.err = e;
    m.data = data;
    return m;
}

class EnterGameTest : public ::testing::Test {
  protected:
    EnterGameTest() : m_control(m_client) {}

    // The start message for the game scene takes its gamemode from the room, so this has to run
    // before dispatch when a test expects a certain mode.
    void enterRoom(int gamemode) {
        CUIMsg room = CGameControl::createUIMsg(cmd::kJoinRoom, err::kOk);
        room.setInt("roomid", 5);
        room.setInt("playernum", 2);
        room.setInt("gamemode", gamemode);
        room.setText("mapname", "map2");
        m_control.room().init(room.json());
    }

    // Members are built in this order and destroyed in reverse: the log capture is there before
    // the others exist, and m_control, which is constructed from m_client, goes first.
    engine::LogCapture m_log;
    CClient m_client;  // never started
    CGameControl m_control;
};

}  // namespace

// The map is held back so that the old board stays valid for its readers until the game scene is
// ready to switch.
TEST_F(EnterGameTest, TheMapWaitsUntilTheGameSceneTakesIt) {
    enterRoom(2);
    m_control.dispatch(frame(cmd::kEnterGame, err::kOk, enterBody(serverMap("map2"), 3, 120)));

    // The room is told to enter the game; the game scene gets its start message.
    ASSERT_EQ(m_control.queuedCount(kQidRoom), 1u);
    EXPECT_EQ(m_control.checkSceneMsg(kQidRoom).print(), R"({"cmd":1402,"err":0})");
    ASSERT_EQ(m_control.queuedCount(kQidGame), 1u);
    EXPECT_EQ(m_control.checkSceneMsg(kQidGame).print(),
              R"({"cmd":2,"err":0,"gamemode":2,"refresh_ticket":3,"refresh_coin":120})");

    // Until then the board in use is the one before.
    EXPECT_TRUE(m_control.hasPendingGameMap());
    EXPECT_TRUE(m_control.board().empty());
    EXPECT_FALSE(m_control.roadGridPos(0));

    ASSERT_TRUE(m_control.takePendingGameMap());
    EXPECT_FALSE(m_control.hasPendingGameMap());
    EXPECT_EQ(m_control.board().pic(), "map2.png");
    EXPECT_EQ(m_control.board().roadCount(), 44);
    const auto& g = m_control.board().roads()[13];
    // The expected point is worked out from the grid's own cell and the height 1080, so it also
    // shows that the taken board's height is in use.
    EXPECT_EQ(m_control.roadGridPos(13), CGameMap::cellCentre(g.x, g.y, 1080));
    EXPECT_TRUE(m_log.contains("Terminal.EnterGame"));

    // Taking again with nothing pending keeps the board.
    EXPECT_FALSE(m_control.takePendingGameMap());
    EXPECT_EQ(m_control.board().roadCount(), 44);
}

// There is one pending place, not a queue: map3 overwrites map1 before anyone takes it.
TEST_F(EnterGameTest, ALaterMapReplacesAPendingOne) {
    m_control.dispatch(frame(cmd::kEnterGame, err::kOk, enterBody(serverMap("map1"))));
    m_control.dispatch(frame(cmd::kEnterGame, err::kOk, enterBody(serverMap("map3"))));
    ASSERT_TRUE(m_control.takePendingGameMap());
    EXPECT_EQ(m_control.board().pic(), "map3.png");
}

TEST_F(EnterGameTest, ErrorsAndBrokenBodiesChangeNothing) {
    m_control.setGameMap(serverMap("map1"));
    // The body here is sound, so it is the error code alone that stops the message.
    m_control.dispatch(frame(cmd::kEnterGame, 4012, enterBody(serverMap("map2"))));
    EXPECT_TRUE(m_log.contains("EnterGame err 4012, nothing posted"));
    // Each 0xff byte announces that another one follows, so the protobuf tag is cut off and the
    // parse fails. The board set beforehand must survive both attempts.
    m_control.dispatch(frame(cmd::kEnterGame, err::kOk, std::string("\xff\xff\xff", 3)));
    EXPECT_TRUE(m_log.contains("Terminal.EnterGame parse fail"));
    EXPECT_FALSE(m_control.hasPendingGameMap());
    for (int q = 0; q < kQidCount; ++q)
        EXPECT_EQ(m_control.queuedCount(q), 0u) << q;
    EXPECT_EQ(m_control.board().pic(), "map1.png");
}

TEST_F(EnterGameTest, AMalformedBoardIsLoggedAndStillEntered) {
    Terminal::GameMap map = serverMap("map1");
    map.mutable_rgrids(3)->set_north(500);
    map.mutable_rgrids(4)->set_house(-9);
    map.mutable_streets(0)->add_rgrid_idxs(77);
    map.mutable_hgrids(2)->set_id(0);
    m_control.dispatch(frame(cmd::kEnterGame, err::kOk, enterBody(map)));
    ASSERT_TRUE(m_control.takePendingGameMap());
    const CGameMap& b = m_control.board();
    // There are four spoiled fields, but road grids serving lot 2 lose their link too once its
    // size kind is 0, so the count may be higher.
    EXPECT_GE(b.dropped(), 4);
    EXPECT_EQ(b.roadCount(), map.rgrids_size());
    EXPECT_EQ(b.roadGrid(3)->north, -1);
    EXPECT_FALSE(b.houseGrid(2)->valid);
    EXPECT_TRUE(b.houseGrid(3)->valid);
    EXPECT_TRUE(m_log.contains("road grid 3 has north neighbour 500"));
    EXPECT_TRUE(m_log.contains("street 0 names road grid 77"));
}

// The message thread stores boards while the main thread takes and reads them (for tsan).
TEST_F(EnterGameTest, HandlerAndSceneRunOnTwoThreads) {
    // The bodies are serialized up front, so the thread only dispatches.
    const std::string one = enterBody(serverMap("map1"));
    const std::string four = enterBody(serverMap("map4"));
    std::atomic<bool> done{false};
    std::thread messages([&] {
        for (int i = 0; i < 60; ++i)
            m_control.dispatch(frame(cmd::kEnterGame, err::kOk, i % 2 ? one : four));
        done = true;
    });
    int taken = 0;
    // done is set after the last dispatch and read before the pending check, so the loop cannot
    // end with a map still waiting.
    while (!done || m_control.hasPendingGameMap()) {
        while (m_control.checkSceneMsg(kQidGame)) {
        }
        (void)m_control.checkSceneMsg(kQidRoom);
        // A map may be replaced before it is taken, so anything from 1 to 60 is a correct count.
        if (m_control.takePendingGameMap()) ++taken;
        const CGameMap& b = m_control.board();
        if (!b.empty()) {
            // EXPECT is used in this loop because a failing ASSERT would return before join, and
            // destroying a joinable thread ends the program.
            EXPECT_TRUE(b.pic() == "map1.png" || b.pic() == "map4.png");
            EXPECT_TRUE(m_control.roadGridPos(b.roadCount() - 1));
        }
    }
    messages.join();
    EXPECT_GE(taken, 1);
    EXPECT_FALSE(m_control.hasPendingGameMap());
}

using GuideEnterTest = GuideFileTest;

TEST_F(GuideEnterTest, TheGuideBoardArrivesLikeTheServersThroughTheReceiveQueue) {
    install(readSourceFile("res/guidemap.json"));
    CClient client;
    CGameControl control(client);
    control.init();
    client.start();
    control.role().setGuiding(1);
    ASSERT_TRUE(control.pushGuideEnterGame());
    // The started client delivers the message on its own time, hence the wait. Reading the room's
    // queue right after relies on its message being queued before the game's.
    ASSERT_TRUE(waitUntil([&] { return control.queuedCount(kQidGame) > 0; }));
    EXPECT_EQ(control.checkSceneMsg(kQidRoom).print(), R"({"cmd":1402,"err":0})");
    EXPECT_EQ(control.checkSceneMsg(kQidGame).print(),
              R"({"cmd":2,"err":0,"gamemode":0,"refresh_ticket":2,"refresh_coin":100})");
    ASSERT_TRUE(control.takePendingGameMap());
    EXPECT_EQ(control.board().pic(), "guidemap.png");
    EXPECT_EQ(control.board().roadCount(), guideMap().rgrids_size());
    EXPECT_EQ(control.role().guiding(), 1);
    client.stop();
}

TEST_F(GuideEnterTest, NoUsableGuideBoardEndsTheGuide) {
    CClient client;  // never started: nothing may be queued anyway
    CGameControl control(client);
    engine::LogCapture logs;
    // The order matters: the empty text installs nothing and so tests a missing file, which works
    // only before another case has written one. The others are broken JSON and a board without
    // road grids.
    for (const char* text : {"", "{ broken", R"({"pic": "guidemap.png", "roadgrids": []})"}) {
        SCOPED_TRACE(text);
        if (*text) install(text);
        // A failed start clears the flag, so it is set again for each case.
        control.role().setGuiding(1);
        EXPECT_FALSE(control.pushGuideEnterGame());
        EXPECT_EQ(control.role().guiding(), 0);
    }
    EXPECT_TRUE(logs.contains("the guide game does not start"));
}
