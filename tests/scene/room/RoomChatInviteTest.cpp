// The room's chat (through the word list) and its invite list.
#include "RoomFixture.h"

#include "engine/ui/ListView.h"
#include "engine/ui/TextField.h"

using engine::ui::Button;
using engine::ui::ListView;

namespace {

// Exercises a room's chat and its invite list by tapping through the room scene, reading the
// frames it sends with sent() and feeding server messages back with answer() and settle(). A chat
// line is checked against the word list before it goes out and shows only once the server returns
// it; an invite goes out for a row's role, and its outcome arrives later as a roster push or a
// refusal. That nothing was sent is shown by order: the next frame read must belong to a later
// action.
std::string chatPath(const char* child) {
    return std::string(Room::kName) + "/" + child;
}

// Carries a role id and no nickname, so the room has to find the name among its seated roles.
Terminal::RoomChatRes chatLine(uint32_t roleid, const std::string& msg, const std::string& dtime) {
    Terminal::RoomChatRes res;
    res.set_roleid(roleid);
    res.set_msg(msg);
    res.set_dtime(dtime);
    return res;
}

}  // namespace

TEST_F(RoomScene, ChatWithAListedWordIsRefusedBeforeSending) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // The listed word is split by a hyphen and blanks, so a plain substring search would miss it.
    ASSERT_TRUE(driver().type(chatPath(Room::kChatField), "you f-u c k"));
    driver().tap(chatPath(Room::kSend));
    EXPECT_EQ(std::vector<std::string>{CGameCfg::instance()->tipText("dirty_word")},
              textTips(driver().scene()));
    // The refused text stays in the field for the player to change; a line that goes out empties
    // it, as checked below.
    EXPECT_EQ("you f-u c k", r->chatField()->string());

    // The next thing on the wire is the clean line: the refused one never went out.
    r->chatField()->setString("good luck");
    driver().tap(chatPath(Room::kSend));
    cmsg f = sent();
    ASSERT_EQ(cmd::kRoomChat, f.cmd);
    Terminal::RoomChatAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ("good luck", ask.msg());
    EXPECT_EQ(0, ask.faceid());
    EXPECT_EQ("", r->chatField()->string());
    // Nothing shows until the server sends the line back.
    EXPECT_EQ(0u, r->chatList()->count());
}

TEST_F(RoomScene, ChatFieldTakesEighteenCharactersAndAnEmptyOneSendsNothing) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    // Tapped with an empty field. Had it sent anything, sent() below would return that frame and
    // not the typed line.
    driver().tap(chatPath(Room::kSend));
    ASSERT_TRUE(driver().type(chatPath(Room::kChatField), "abcdefghijklmnopqrstuvwxyz"));
    // The field itself cuts the 26 typed letters to 18, a to r, before anything is sent.
    EXPECT_EQ("abcdefghijklmnopqr", r->chatField()->string());
    driver().tap(chatPath(Room::kSend));
    cmsg f = sent();
    ASSERT_EQ(cmd::kRoomChat, f.cmd);
    Terminal::RoomChatAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ("abcdefghijklmnopqr", ask.msg());
}

TEST_F(RoomScene, ChatLinesFromTheServerEndWithOneSpacer) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    answer(cmd::kRoomChat, chatLine(11, "hello", "10:01:02"));
    answer(cmd::kRoomChat, chatLine(kOwnId, "hi", "10:01:05"));
    // Not seated here: dropped by the handler.
    answer(cmd::kRoomChat, chatLine(999, "spam", "10:01:06"));
    // An empty line adds nothing.
    post(cmd::kRoomChat, 0, R"("seat":0,"nickname":"Hazel","msg":"","dtime":"10:01:07")");
    settle();
    ListView* list = r->chatList();
    // Four messages make three items: two lines and the spacer. The unseated role and the empty
    // line add neither a line nor another spacer.
    ASSERT_EQ(3u, list->count());
    auto text = [&](std::size_t i, const char* name) {
        auto* t = dynamic_cast<engine::ui::Text*>(list->item(i)->child(name));
        return t ? t->string() : std::string("?");
    };
    EXPECT_EQ("Hazel (10:01:02)", text(0, "WHO"));
    EXPECT_EQ("hello", text(0, "MSG"));
    EXPECT_EQ("Juniper (10:01:05)", text(1, "WHO"));
    EXPECT_EQ("hi", text(1, "MSG"));
    EXPECT_EQ(0u, list->item(2)->childCount());
    EXPECT_EQ(540, list->item(2)->contentSize().width);
}

class RoomInviteScene : public RoomScene {
  protected:
    // Adds three friends to the own role: online with a large id, online with a small id, and
    // offline with the largest. Together they tell the two sort rules apart and cover both head
    // pictures.
    Common::RoleData ownRole() const override {
        Common::RoleData r = RoomScene::ownRole();
        for (auto [id, name, sex, online] :
             {std::tuple{900001u, "Bot Ash", 1, true}, std::tuple{52u, "Wren", 0, true},
              std::tuple{3000000001u, "Yarrow", 1, false}}) {
            auto* f = r.add_friends();
            f->set_roleid(id);
            f->set_nickname(name);
            f->set_sex(sex);
            f->set_online(online);
        }
        return r;
    }

    ListView* inviteList() const {
        return driver().findAs<ListView>(std::string(Room::kName) + "/" + Room::kInviteDlg + "/" +
                                         Room::kInviteList);
    }
};

TEST_F(RoomInviteScene, InviteListShowsEveryOfferedRoleAndSendsOneInvitePerPress) {
    Room* r = createRoom(4);
    ASSERT_NE(nullptr, r);
    driver().tap(chatPath(Room::kInvite));
    ListView* list = inviteList();
    ASSERT_NE(nullptr, list);
    // Online first, then the larger role id: the role's friend order.
    ASSERT_EQ(3u, list->count());
    std::vector<std::string> names;
    for (auto* row : list->items())
        names.push_back(dynamic_cast<engine::ui::Text*>(row->child("NICKNAME"))->string());
    // Yarrow has the largest id but is offline and so comes last; of the two online friends,
    // 900001 goes before 52.
    EXPECT_EQ((std::vector<std::string>{"Bot Ash", "Wren", "Yarrow"}), names);
    EXPECT_EQ("ui_main_boy.png",
              dynamic_cast<engine::Sprite*>(list->item(0)->child("SEX"))->frameName());
    EXPECT_EQ("ui_main_girl.png",
              dynamic_cast<engine::Sprite*>(list->item(1)->child("SEX"))->frameName());

    // A second press of the invite button opens no second dialog.
    driver().tap(chatPath(Room::kInvite));
    EXPECT_EQ(1u, driver().findAll(Room::kInviteDlg).size());

    auto* send = dynamic_cast<Button*>(list->item(2)->child(Room::kSendInvite));
    ASSERT_NE(nullptr, send);
    driver().tapNode(send);
    cmsg f = sent();
    ASSERT_EQ(cmd::kRoomInvite, f.cmd);
    Terminal::RoomInviteAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    // Role ids past 2^31 survive the button's tag.
    EXPECT_EQ(3000000001u, ask.roleid());
    // The row's button goes off after one press. The tap below must send nothing, so the next
    // frame read is the first row's invite and not a repeat of this one.
    EXPECT_FALSE(send->enabled());
    EXPECT_FALSE(send->bright());
    driver().tapNode(send);

    driver().tapNode(list->item(0)->child(Room::kSendInvite));
    f = sent();
    ASSERT_EQ(cmd::kRoomInvite, f.cmd);
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ(900001u, ask.roleid());

    // The server seats the invited computer player with a roster push.
    Terminal::JoinRoomRes push;
    // The push seats only the newcomer; the own role in seat 0 has to stay where it was.
    seatIn(push, 1, player(900001, "Bot Ash"), true);
    push.set_hostseat(0);
    answer(cmd::kJoinRoom, push);
    settle();
    EXPECT_EQ("ARH ARI - -", seatsText());
    EXPECT_EQ(Room::kReadyPic, marker(1));

    driver().tap(std::string(Room::kName) + "/" + Room::kInviteDlg + "/" + Room::kInviteClose);
    EXPECT_EQ(nullptr, r->child(Room::kInviteDlg));
}

TEST_F(RoomInviteScene, RefusedInvitationShowsTheServersText) {
    Room* r = createRoom(2);
    ASSERT_NE(nullptr, r);
    answerEmpty(cmd::kRoomInvite, err::kInvitee);
    // Posted to the shared queue: the room shows it when its own is empty.
    settle();
    driver().step(1);
    auto tips = tipDialogs(driver().scene());
    ASSERT_EQ(1u, tips.size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kInvitee), tips[0]->text());
    EXPECT_EQ(r, room());
}

TEST_F(RoomInviteScene, InviteDialogKeepsItsTapsFromTheRoomBehind) {
    Room* r = joinRoom(2);
    ASSERT_NE(nullptr, r);
    driver().tap(chatPath(Room::kInvite));
    ASSERT_NE(nullptr, inviteList());
    // Seat 1's info button lies under the dialog's title, above its list.
    engine::Node* info = seat(1)->child(Room::kInfo);
    ASSERT_NE(nullptr, info);
    const engine::Vec2 p = info->toWorldSpace(engine::Vec2(24, 40));
    // This tap must stop at the dialog. If it reached the info button, a kQueryRole ask would go
    // out first and the invite check below would read that instead.
    driver().tap(p);
    driver().tapNode(inviteList()->item(1)->child(Room::kSendInvite));
    EXPECT_EQ(cmd::kRoomInvite, sent().cmd);

    // Closed, the same tap reaches the room again.
    driver().tap(std::string(Room::kName) + "/" + Room::kInviteDlg + "/" + Room::kInviteClose);
    // Shows that the point does lie on the info button, without which the first tap would prove
    // nothing.
    driver().tap(p);
    EXPECT_EQ(cmd::kQueryRole, sent().cmd);
}

TEST_F(RoomInviteScene, EachRowsHeadLiesInsideItsBarAndOffTheNickname) {
    ASSERT_NE(nullptr, createRoom(4));
    driver().tap(chatPath(Room::kInvite));
    ListView* list = inviteList();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3u, list->count());
    // Both corners are turned into world points before subtracting, so scaling of the node or its
    // parents is counted: 40 wide at scale 0.5 measures 20.
    const auto world = [](const engine::Node* n) {
        const engine::Vec2 a = n->toWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 b =
            n->toWorldSpace(engine::Vec2(n->contentSize().width, n->contentSize().height));
        return engine::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
    };
    for (std::size_t i = 0; i < list->count(); ++i) {
        const engine::Node* row = list->item(i);
        const engine::Rect bar = world(row->child("BAR"));
        const engine::Rect head = world(row->child("SEX"));
        const engine::Rect name = world(row->child("NICKNAME"));
        EXPECT_GE(head.minX(), bar.minX()) << "row " << i << ": the head cut at the left";
        EXPECT_LE(head.maxY(), bar.maxY()) << "row " << i;
        EXPECT_GE(head.minY(), bar.minY()) << "row " << i;
        // Edges may touch: a head ending at x 60 passes beside a nickname starting at 60.
        EXPECT_LE(head.maxX(), name.minX()) << "row " << i << ": the head over the nickname";
    }
}
