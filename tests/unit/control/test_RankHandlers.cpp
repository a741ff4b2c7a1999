// The rank handlers: the board is kept whatever scene is current and announced only to the
// lobby; today's richest always goes to the lobby's queue.
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "ErrCode.h"

namespace {

// Builds a board whose rows all differ, so a test can tell boards apart by size. Row 4, for
// example, is role 104, "R4", t 1 + 4 % 3 = 2 and v 996.
Terminal::ListRandBoard boardOf(int rows) {
    Terminal::ListRandBoard b;
    for (int i = 0; i < rows; ++i) {
        auto* item = b.add_items();
        item->set_roleid(100 + i);
        item->set_nickname("R" + std::to_string(i));
        item->set_t(1 + i % 3);
        item->set_v(1000 - i);
    }
    return b;
}

class RankHandlers : public ::testing::Test {
  protected:
    CClient m_client;
    CGameControl m_control{m_client};

    // Polls until the queue is empty, which both discards what is waiting and leaves q as the
    // current scene.
    void becomeCurrent(SCENE_MSG_QID q) {
        while (m_control.checkSceneMsg(q)) {
        }
    }
};

TEST_F(RankHandlers, BoardIsKeptAndAnnouncedOnlyWhileTheLobbyIsCurrent) {
    struct Case {
        SCENE_MSG_QID current;
        bool announced;
    } cases[] = {{kQidWorld, true}, {kQidRoom, false}, {kQidGame, false}};
    // The board grows by one row each round, so a board left over from the round before fails the
    // size check.
    int rows = 1;
    for (const Case& c : cases) {
        becomeCurrent(c.current);
        m_control.dispatch(frameOf(cmd::kListRankBoard, 0, body(boardOf(rows))));
        EXPECT_EQ(m_control.rankBoard().items_size(), rows) << "scene " << c.current;
        EXPECT_EQ(m_control.queuedCount(kQidWorld), c.announced ? 1u : 0u) << "scene " << c.current;
        EXPECT_EQ(queuedTotal(m_control), c.announced ? 1u : 0u);
        becomeCurrent(c.current);
        // This may leave the lobby current, so the next round sets its scene again before it
        // dispatches.
        while (m_control.checkSceneMsg(kQidWorld)) {
        }
        ++rows;
    }
}

TEST_F(RankHandlers, ABoardThatDoesNotParseKeepsTheOldOne) {
    becomeCurrent(kQidWorld);
    m_control.dispatch(frameOf(cmd::kListRankBoard, 0, body(boardOf(4))));
    while (m_control.checkSceneMsg(kQidWorld)) {
    }
    // Each 0xff byte says that another follows, so the first field tag never ends and protobuf
    // must refuse it.
    m_control.dispatch(frameOf(cmd::kListRankBoard, 0, std::string("\xff\xff\xff", 3)));
    EXPECT_EQ(m_control.rankBoard().items_size(), 4);
    EXPECT_EQ(queuedTotal(m_control), 0u);
}

TEST_F(RankHandlers, TodaysRichestGoesToTheLobbyWithoutItsWealth) {
    becomeCurrent(kQidRoom);
    Terminal::UpdateTodayRichest rich;
    rich.set_roleid(3000000000u);  // ids past 2^31 are real roles too
    rich.set_nickname("Magnolia");
    rich.set_avatar("http://127.0.0.1/a.png");
    rich.set_wealth(99999);
    m_control.dispatch(frameOf(cmd::kTodayRichest, 0, body(rich)));
    ASSERT_EQ(m_control.queuedCount(kQidWorld), 1u);
    CUIMsg msg = m_control.checkSceneMsg(kQidWorld);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg.getInt("cmd"), cmd::kTodayRichest);
    // 3000000000 does not fit an int, so getInt would give its fallback here.
    EXPECT_EQ(msg.getU32("roleid"), 3000000000u);
    EXPECT_EQ(msg.getText("nickname"), "Magnolia");
    EXPECT_EQ(msg.getText("avatar"), "http://127.0.0.1/a.png");
    EXPECT_FALSE(msg.has("wealth"));
}

}  // namespace
