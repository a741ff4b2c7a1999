// A person and a computer player play ten round turns each on the real stand-in server: the
// person throws by touching the dice, the computer player throws after its pacing, and at every
// turn of the person both heroes stand where the game server has them.
#include <gtest/gtest.h>

#include <string>

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/testing/TestDriver.h"
#include "game/CDice.h"
#include "game/CGameHost.h"
#include "game/CHero.h"
#include "game/GameScene.h"
#include "game/LiveGame.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

class Turns : public ServerFixture {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.timeScale = 0.1;
        // The person's turn waits for the touch; a build offer times out by itself.
        c.turnTimeoutS = 600;
        c.buildTimeoutS = 2;
    }
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("turns_e2e"));
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::loadBoardPictures());
    }
    void TearDown() override {
        HeadlessClient::leaveGame(m_gate);
        ServerFixture::TearDown();
    }

    // The game server's own view of a seat: its road position and whose turn it is.
    struct ServerSeat {
        int pos = -1;
        int turnSeat = -1;
        bool over = false;
    };
    ServerSeat serverSeat(uint32_t roomid, int seat) {
        ServerSeat out;
        server->runSync([&] {
            const tolvsrv::LiveGame* g = server->games().game(roomid);
            if (!g || !g->game) return;
            out.pos = g->game->seat(seat).pos;
            out.turnSeat = g->game->turnSeat();
            out.over = g->game->over();
        });
        return out;
    }

    engine::TestDriver m_driver;
    int m_gate = 0;
};

TEST_F(Turns, PersonAndComputerPlayTenTurnsEachOnTheServersRoad) {
    ASSERT_TRUE(
        HeadlessClient::logInWithRole(server->gatePort(), "turns_person", "Walker", &m_gate));
    CGameControl* control = CGameControl::instance();
    GameScene* game = HeadlessClient::enterTwoSeatGame("map4");
    ASSERT_NE(nullptr, game);
    const uint32_t roomid = control->room().roomid();
    const int own = control->role().seat();
    const int bot = own == 0 ? 2 : 0;
    CHero* mine = game->hero(own);
    CHero* theirs = game->hero(bot);
    ASSERT_NE(nullptr, mine);
    ASSERT_NE(nullptr, theirs);
    CDice* dice = game->dice();
    ASSERT_NE(nullptr, dice);

    int ownTurns = 0;
    int botMoves = 0;
    int lastBotPos = theirs->pos();
    for (int round = 0; round < 40 && (ownTurns < 10 || botMoves < 10); ++round) {
        // The person's turn: the dice waits for its touch, or a sleeping hero throws alone.
        bool sleeping = false;
        ASSERT_TRUE(frameUntil([&] {
            // The server's clock runs ten times faster than the walks: let them end.
            if (mine->walking() || theirs->walking()) return false;
            if (dice->enabled()) return true;
            const ServerSeat s = serverSeat(roomid, own);
            sleeping = s.turnSeat == own && mine->child("SLEEP");
            return sleeping || s.over;
        })) << "turn "
            << ownTurns;
        if (serverSeat(roomid, own).over) break;
        for (int seat : {own, bot}) {
            CHero* hero = game->hero(seat);
            EXPECT_FALSE(hero->walking()) << "seat " << seat << ", turn " << ownTurns;
            EXPECT_EQ(serverSeat(roomid, seat).pos, hero->pos())
                << "seat " << seat << ", turn " << ownTurns;
            EXPECT_EQ(*hero->standPoint(hero->pos()), hero->position())
                << "seat " << seat << ", turn " << ownTurns;
        }
        if (theirs->pos() != lastBotPos) ++botMoves;
        lastBotPos = theirs->pos();
        const int before = mine->pos();
        if (!sleeping) {
            m_driver.tapNode(dice);
            EXPECT_FALSE(dice->enabled());
        }
        ++ownTurns;
        // The server's answer: the own hero walks (the next turn may follow at once).
        ASSERT_TRUE(frameUntil([&] { return mine->walking() || mine->pos() != before; }))
            << "the server took the throw";
    }
    EXPECT_GE(ownTurns, 10);
    EXPECT_GE(botMoves, 10);
    EXPECT_GE(game->round(), 10);
    engine::Director::getInstance()->popScene();
    m_driver.step(1);
}

}  // namespace
