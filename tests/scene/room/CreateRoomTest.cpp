// The create-room dialog: its radio pairs, the map pages, what OK asks for, and how it reacts
// to the server's answer on its queue.
#include "RoomEntryFixture.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/PageView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "room/CreateRoom.h"
#include "room/RecvInvite.h"
#include "room/Room.h"

using engine::ui::CheckBox;

namespace {

class CreateRoomScene : public RoomEntryScene {
  protected:
    // Runs the dialog as the scene itself, with no lobby beneath. EXPECT does not stop the test,
    // so callers must still check the pointer for null.
    CreateRoom* open() {
        run(CreateRoom::createScene());
        CreateRoom* dlg = find<CreateRoom>();
        EXPECT_NE(nullptr, dlg);
        return dlg;
    }
    // The one create-room ask sent since the last read.
    Terminal::CreateRoomAsk sentAsk() {
        // Reading also takes the asks away, which lets a loop expect exactly one in each round.
        std::vector<cmsg> asks = asksSoFar();
        EXPECT_EQ(1u, asks.size());
        // The count check above does not stop the test, so an empty list has to return here before
        // asks[0] is read.
        if (asks.empty()) return {};
        EXPECT_EQ(cmd::kCreateRoom, asks[0].cmd);
        return parsed<Terminal::CreateRoomAsk>(asks[0]);
    }
    // Turns forward only, one page per drag to the left; a page at or before the current one
    // leaves the view as it is.
    void turnTo(CreateRoom* dlg, std::size_t page) {
        while (dlg->maps()->page() < page) {
            const std::size_t before = dlg->maps()->page();
            driver().drag(driver().centreOf(dlg->maps()),
                          driver().centreOf(dlg->maps()) + engine::Vec2(-200, 0));
            // The page needs some frames to settle after the drag before its number is read.
            driver().step(30);
            // Without this stop a drag that turns no page would repeat forever. ASSERT leaves only
            // this helper, so the caller wraps the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(before + 1, dlg->maps()->page()) << driver().dump();
        }
    }
};

// One digit per box in the order 1v1, 2v2, unlimited, limited, so "1010" is one against one
// without a limit.
std::string selectedOf(CreateRoom* dlg) {
    std::string s;
    for (CheckBox* b : {dlg->box1v1(), dlg->box2v2(), dlg->boxUnlimit(), dlg->boxLimit()})
        s += b->selected() ? '1' : '0';
    return s;
}

}  // namespace

TEST_F(CreateRoomScene, OkAtOnceAsksForOneAgainstOneUnlimitedOnTheFirstMap) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ("1010", selectedOf(dlg));
    EXPECT_EQ("1 / 4", dlg->pageCounter()->string());
    EXPECT_EQ("Sunny Town", dlg->mapTitle()->string());
    driver().tapNode(dlg->child(CreateRoom::kOk));
    const Terminal::CreateRoomAsk ask = sentAsk();
    // The number counts the players of both sides, so one against one is 2 and two against two is
    // 4.
    EXPECT_EQ(2, ask.playernum());
    EXPECT_EQ(1, ask.gamemode());
    EXPECT_EQ("map1", ask.mapname());
    EXPECT_EQ("", ask.pw());
    EXPECT_FALSE(ask.automatch());
}

TEST_F(CreateRoomScene, BoxesWorkAsTwoRadioPairs) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    // The rows build on each other, as one dialog takes all the taps. After 2v2 and limited,
    // tapping 1v1 gives "1001": the first pair changes and the second keeps its choice. Mode 1 is
    // unlimited, mode 2 limited.
    struct Case {
        const char* tap;
        const char* selected;  // 1v1, 2v2, unlimited, limited
        int playernum, gamemode;
    } cases[] = {
        {CreateRoom::k2v2, "0110", 4, 1},
        // The chosen box of a pair does not react again.
        {CreateRoom::k2v2, "0110", 4, 1},
        {CreateRoom::kLimit, "0101", 4, 2},
        {CreateRoom::kLimit, "0101", 4, 2},
        {CreateRoom::k1v1, "1001", 2, 2},
        {CreateRoom::kUnlimit, "1010", 2, 1},
        {CreateRoom::k1v1, "1010", 2, 1},
    };
    for (const Case& c : cases) {
        driver().tapNode(dlg->child(c.tap));
        driver().step(1);
        EXPECT_EQ(c.selected, selectedOf(dlg)) << c.tap;
        // The chosen box of each pair waits; the other takes taps.
        for (CheckBox* b : {dlg->box1v1(), dlg->box2v2(), dlg->boxUnlimit(), dlg->boxLimit()})
            EXPECT_EQ(!b->selected(), b->touchEnabled()) << c.tap << " " << b->name();
        // OK neither closes the dialog nor locks it while no answer has come, so it can be pressed
        // in every round.
        driver().tapNode(dlg->child(CreateRoom::kOk));
        const Terminal::CreateRoomAsk ask = sentAsk();
        EXPECT_EQ(c.playernum, ask.playernum()) << c.tap;
        EXPECT_EQ(c.gamemode, ask.gamemode()) << c.tap;
    }
}

TEST_F(CreateRoomScene, EachMapPageShowsItsCounterAndTitleAndIsSent) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    // The titles below and the loop rely on four pages, so another count ends the test here.
    ASSERT_EQ(4u, dlg->maps()->pageCount());
    const char* titles[] = {"Sunny Town", "Harbour City", "Snow Valley", "Desert Forks"};
    // Pages count from 0, but the counter and the map names count from 1: page 1 shows "2 / 4" and
    // sends map2. Page 0 is what the dialog opens with.
    for (std::size_t page = 1; page < 4; ++page) {
        ASSERT_NO_FATAL_FAILURE(turnTo(dlg, page));
        EXPECT_EQ(std::to_string(page + 1) + " / 4", dlg->pageCounter()->string());
        EXPECT_EQ(titles[page], dlg->mapTitle()->string());
        driver().tapNode(dlg->child(CreateRoom::kOk));
        EXPECT_EQ("map" + std::to_string(page + 1), sentAsk().mapname());
    }
    EXPECT_EQ("4 / 4", dlg->pageCounter()->string());
}

TEST_F(CreateRoomScene, PasswordFieldIsHiddenWhileRoomsAreOpen) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    // The field exists even while hidden, so its placeholder can be read.
    ASSERT_NE(nullptr, dlg->password());
    EXPECT_FALSE(dlg->password()->visible());
    EXPECT_EQ("Room password", dlg->password()->placeholder());
}

TEST_F(CreateRoomScene, AFailedCreationShowsItsTextAndTheDialogStays) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    // Moves the choice away from the default, so that "0110" at the end proves the dialog kept its
    // state and was not built anew.
    driver().tapNode(dlg->child(CreateRoom::k2v2));
    Terminal::CreateRoomRes res;
    fromGate(cmd::kCreateRoom, res, err::kRoomParams);
    driver().step(2);
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kRoomParams), tipDialogs()[0]->text());
    EXPECT_FALSE(tipDialogs()[0]->text().empty());
    EXPECT_EQ(dlg, find<CreateRoom>());
    EXPECT_EQ("0110", selectedOf(dlg));
    // A refused creation must leave nothing waiting for a room scene.
    EXPECT_EQ(0u, control()->queuedCount(kQidRoom));
}

TEST_F(CreateRoomScene, ACreatedRoomReplacesTheDialogByTheRoomScene) {
    // The lobby below, so that the room leaves back to it.
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    driver().tapNode(w->buttonCustom());
    driver().step(1);
    ASSERT_NE(nullptr, find<CreateRoom>());
    // The lobby lies below and the dialog on top of it.
    ASSERT_EQ(2u, engine::Director::getInstance()->sceneCount());

    Terminal::CreateRoomRes res;
    res.set_roomid(5);
    res.set_playernum(2);
    res.set_gamemode(1);
    res.set_mapname("map1");
    fromGate(cmd::kCreateRoom, res);
    // The answer waits on the dialog's own queue until a frame runs, so it has to be counted
    // before any step.
    EXPECT_EQ(1u, control()->queuedCount(kQidCreateRoom));
    ASSERT_TRUE(frameUntil([&] { return find<Room>() != nullptr; })) << driver().dump();
    EXPECT_EQ(nullptr, find<CreateRoom>());
    // Still two scenes: the room took the dialog's place. Had it been put on top, there would be
    // three.
    EXPECT_EQ(2u, engine::Director::getInstance()->sceneCount());
    EXPECT_EQ(0u, control()->queuedCount(kQidCreateRoom));
}

TEST_F(CreateRoomScene, ATeamRoomAnswerNeverReachesTheDialog) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    for (uint16_t e : {uint16_t(err::kOk), uint16_t(err::kBusy)}) {
        Terminal::CreateRoomRes res;
        res.set_roomid(9);
        res.set_playernum(3);
        res.set_gamemode(1);
        // This flag sends the answer to the lobby's queue instead of the dialog's, whether it
        // reports success or an error.
        res.set_automatch(true);
        fromGate(cmd::kCreateRoom, res, e);
        EXPECT_EQ(0u, control()->queuedCount(kQidCreateRoom)) << e;
        EXPECT_EQ(1u, control()->queuedCount(kQidWorld)) << e;
        driver().step(2);
        EXPECT_EQ(dlg, find<CreateRoom>()) << e;
        EXPECT_TRUE(tipDialogs().empty()) << e;
        // The next round again expects exactly one message on the lobby's queue, so this round's
        // must not remain.
        drainQueues();
    }
}

TEST_F(CreateRoomScene, CloseAndTheBackKeyReturnToTheLobby) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The first round leaves by the close button, the second by the back key. Both start from the
    // same lobby, which must therefore survive the first.
    for (bool back : {false, true}) {
        driver().tapNode(w->buttonCustom());
        driver().step(1);
        CreateRoom* dlg = find<CreateRoom>();
        ASSERT_NE(nullptr, dlg);
        if (back)
            driver().pressBack();
        else
            driver().tapNode(dlg->child(CreateRoom::kClose));
        driver().step(1);
        EXPECT_EQ(w, find<World>()) << back;
        EXPECT_EQ(1u, engine::Director::getInstance()->sceneCount()) << back;
        // Leaving the dialog sends nothing to the server.
        EXPECT_TRUE(asksSoFar().empty()) << back;
    }
}

TEST_F(CreateRoomScene, AnInvitationIsShownOverTheDialog) {
    CreateRoom* dlg = open();
    ASSERT_NE(nullptr, dlg);
    // The invitation goes straight to the shared queue as a full message, and the dialog's scene
    // has to pick it up with no lobby running.
    post(
        kQidShared,
        R"({"cmd":1012,"err":0,"roomid":31,"nickname":"Basil","playernum":4,"gamemode":2,"mapname":"map3"})");
    driver().step(1);
    // Collects every invitation in the scene, so one shown twice would be noticed.
    auto invites = all<RecvInvite>(driver().scene());
    ASSERT_EQ(1u, invites.size());
    EXPECT_EQ(31u, invites[0]->roomid());
    EXPECT_EQ(RecvInvite::kName, invites[0]->name());
    EXPECT_EQ(dlg, find<CreateRoom>());
}
