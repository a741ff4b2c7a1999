// Received invitations: the shared dialog check opens them on whichever menu scene polls; accept
// asks to join, ignore only closes; map names from the server are used only when plain.
#include "RoomEntryFixture.h"
#include "config/PlainName.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "room/RecvInvite.h"

namespace {

// Plays the gate's part for invitations: invite() queues one, a frame lets the lobby open a dialog
// for it, and the tests tap that dialog and read the asks that went out. Dialogs are direct
// children of the running scene and share one name, so they are found by type and told apart by
// position or room id. The tests that loop over cases close the dialog before the next round,
// since invites()[0] is taken as the current one.
class InviteScene : public RoomEntryScene {
  protected:
    // Only queues the message; the dialog appears when the caller steps a frame.
    void invite(uint32_t roomid, const std::string& nickname, int playernum, int gamemode,
                const std::string& mapname) {
        Terminal::RoomInviteRes res;
        res.set_roomid(roomid);
        res.set_roleid(990);
        res.set_nickname(nickname);
        res.set_playernum(playernum);
        res.set_gamemode(gamemode);
        res.set_mapname(mapname);
        fromGate(cmd::kRoomInvite, res);
    }
    std::vector<RecvInvite*> invites() { return all<RecvInvite>(driver().scene()); }
    // A missing child or one of another type gives "?", so the comparison fails with a readable
    // text instead of a null access.
    static std::string frameOf(const engine::Node* parent, const char* name) {
        auto* s = dynamic_cast<const engine::Sprite*>(parent->child(name));
        return s ? s->frameName() : "?";
    }
};

}  // namespace

TEST_F(InviteScene, AnInvitationOpensInTheLobbyWithTheRoomItNames) {
    struct Case {
        int playernum, gamemode;
        const char* kind;
        const char* mode;
    } cases[] = {{2, 1, "create_room_1v1_on.png", "create_room_unlimit_on.png"},
                 {4, 2, "create_room_2v2_on.png", "create_room_limit_on.png"}};
    ASSERT_NE(nullptr, openLobby());
    for (const Case& c : cases) {
        // The room ids come out as 42 and 44, so a dialog that kept the first case's id would be
        // caught.
        invite(40 + c.playernum, "Basil", c.playernum, c.gamemode, "map2");
        EXPECT_EQ(1u, control()->queuedCount(kQidShared));
        driver().step(1);
        ASSERT_EQ(1u, invites().size()) << c.playernum;
        RecvInvite* dlg = invites()[0];
        EXPECT_EQ(RecvInvite::kName, dlg->name());
        EXPECT_EQ(RecvInvite::kZOrder, dlg->zOrder());
        EXPECT_EQ(uint32_t(40 + c.playernum), dlg->roomid());
        auto* nick = dynamic_cast<engine::ui::Text*>(dlg->child(RecvInvite::kNickname));
        ASSERT_NE(nullptr, nick);
        EXPECT_EQ("Basil", nick->string());
        EXPECT_EQ("img/maps/map_ico/map2.png", dlg->mapFile());
        EXPECT_GT(dlg->child(RecvInvite::kMapIcon)->contentSize().width, 0);
        EXPECT_EQ(c.kind, frameOf(dlg, RecvInvite::kKind));
        EXPECT_EQ(c.mode, frameOf(dlg, RecvInvite::kMode));
        // The bottom-right corner of the screen.
        EXPECT_FLOAT_EQ(HeadlessDirector::kWidth - dlg->contentSize().width / 2, dlg->position().x);
        // The position is the dialog's centre: one 300 high stands at y 150 with its lower edge at
        // 0.
        EXPECT_FLOAT_EQ(dlg->contentSize().height / 2, dlg->position().y);
        driver().tapNode(dlg->ignoreButton());
        driver().step(1);
    }
}

TEST_F(InviteScene, AcceptJoinsTheRoomAndCloses) {
    ASSERT_NE(nullptr, openLobby());
    // The id is past 2147483647, so read as a signed 32-bit value it would come out as
    // -1294967289.
    invite(3000000007u, "Basil", 4, 1, "map4");
    driver().step(1);
    ASSERT_EQ(1u, invites().size());
    // Accepting takes the dialog out of the scene; the reference keeps it alive so that its
    // buttons can still be looked at below.
    engine::RefPtr<RecvInvite> dlg(invites()[0]);
    driver().tapNode(dlg->acceptButton());
    driver().step(1);
    EXPECT_TRUE(invites().empty());
    // With both buttons off, a second tap can't send another join.
    EXPECT_FALSE(dlg->acceptButton()->touchEnabled());
    EXPECT_FALSE(dlg->ignoreButton()->touchEnabled());
    const std::vector<cmsg> asks = asksSoFar();
    ASSERT_EQ(1u, asks.size());
    EXPECT_EQ(cmd::kJoinRoom, asks[0].cmd);
    EXPECT_EQ(3000000007u, parsed<Terminal::JoinRoomAsk>(asks[0]).roomid());
}

TEST_F(InviteScene, IgnoreOnlyCloses) {
    ASSERT_NE(nullptr, openLobby());
    invite(12, "Basil", 2, 1, "map1");
    driver().step(1);
    ASSERT_EQ(1u, invites().size());
    driver().tapNode(invites()[0]->ignoreButton());
    driver().step(1);
    EXPECT_TRUE(invites().empty());
    EXPECT_TRUE(asksSoFar().empty());
}

TEST_F(InviteScene, TwoInvitationsStackAndEachAnswersForItsOwnRoom) {
    ASSERT_NE(nullptr, openLobby());
    invite(21, "Basil", 2, 1, "map1");
    invite(22, "Clover", 4, 2, "map3");
    driver().step(2);
    // Children come in the order the invitations arrived: both[0] is room 21 and both[1] is room
    // 22.
    std::vector<RecvInvite*> both = invites();
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(RecvInvite::kName, both[0]->name());
    EXPECT_EQ(RecvInvite::kName, both[1]->name());
    // The later one lies on top; accepting it joins its room and leaves the other.
    driver().tapNode(both[1]->acceptButton());
    driver().step(1);
    ASSERT_EQ(1u, invites().size());
    EXPECT_EQ(21u, invites()[0]->roomid());
    const std::vector<cmsg> asks = asksSoFar();
    ASSERT_EQ(1u, asks.size());
    EXPECT_EQ(22u, parsed<Terminal::JoinRoomAsk>(asks[0]).roomid());
}

TEST_F(InviteScene, ARefusedInvitationShowsItsText) {
    ASSERT_NE(nullptr, openLobby());
    Terminal::RoomInviteRes res;
    // The body is empty; the error code alone turns the message into a tip instead of a dialog.
    fromGate(cmd::kRoomInvite, res, err::kInvitee);
    driver().step(1);
    EXPECT_TRUE(invites().empty());
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kInvitee), tipDialogs()[0]->text());
}

TEST_F(InviteScene, OnlyPlainMapNamesBecomeIconFiles) {
    struct Case {
        std::string name;
        const char* file;
        bool logged;
    } cases[] = {
        {"map3", "img/maps/map_ico/map3.png", false},
        {"", "img/maps/map_ico/mapx.png", false},
        {"mapx", "img/maps/map_ico/mapx.png", false},
        {"Map_2-b.v1", "img/maps/map_ico/Map_2-b.v1.png", false},
        {"../../../etc/passwd", "img/maps/map_ico/mapx.png", true},
        {"..", "img/maps/map_ico/mapx.png", true},
        {"map..1", "img/maps/map_ico/mapx.png", true},
        {"sub/map1", "img/maps/map_ico/mapx.png", true},
        {"/map1", "img/maps/map_ico/mapx.png", true},
        {"map\\1", "img/maps/map_ico/mapx.png", true},
        {"map 1", "img/maps/map_ico/mapx.png", true},
        {"map1%s", "img/maps/map_ico/mapx.png", true},
        {"kart\xc3\xa9", "img/maps/map_ico/mapx.png", true},
    };
    ASSERT_NE(nullptr, openLobby());
    for (const Case& c : cases) {
        // The empty name stands apart: it isn't plain, yet it falls back to mapx without a log
        // line. For "" the left side is !false && !true, so isPlainName must say false; for
        // "map..1" it is !true, also false, but that one is logged.
        EXPECT_EQ(!c.logged && !c.name.empty(), isPlainName(c.name)) << c.name;
        // A fresh capture for each name, so a line logged for the previous case isn't counted for
        // this one.
        engine::LogCapture log;
        invite(5, "Basil", 2, 1, c.name);
        driver().step(1);
        ASSERT_EQ(1u, invites().size()) << c.name;
        EXPECT_EQ(c.file, invites()[0]->mapFile()) << c.name;
        EXPECT_EQ(c.logged, log.contains("is not a plain name, mapx shown")) << c.name;
        driver().tapNode(invites()[0]->ignoreButton());
        driver().step(1);
        // ASSERT rather than EXPECT: a dialog left open would be read as the next name's result.
        ASSERT_TRUE(invites().empty());
    }
}
