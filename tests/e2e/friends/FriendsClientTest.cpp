// Two real client cores against the stand-in server: B runs the lobby headless and answers
// through its dialogs, A is a second control core over a client of its own. A finds B and
// applies, B agrees from its red point, they talk, B invites A from its room's friend list, B
// goes away and reads A's line after its next login, and B takes its welcome mail's gift once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "launch/CLoginText.h"
#include "lobby/MyFriendDlg.h"
#include "lobby/MyMailDlg.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"
#include "net/CClient.h"
#include "room/Room.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

using engine::ui::CheckBox;

namespace {

class TwoClients : public ServerFixture {
  protected:
    void tune(tolvsrv::CServerConfig& c) override { c.offlineGraceS = 0.2; }

    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("friends_e2e"));
        m_a.init();
        m_clientA.start();
    }
    void TearDown() override {
        m_clientA.stop();
        HeadlessClient::close(m_gateB);
        ServerFixture::TearDown();
    }

    // Logs `control` in over a new gate link of `client`, making the role on first entry.
    void logIn(CGameControl& control, CClient& client, const std::string& nickname, int* gate) {
        const int id = *gate = client.connectTo("127.0.0.1", server->gatePort());
        ASSERT_TRUE(frameUntil([&] { return client.connectionState(id) == CClient::kConnected; }));
        control.setGateConn(id);
        control.sendLoginAsk(CLoginText::official(1, nickname + "_usr", "pw"), false);
        CUIMsg login;
        ASSERT_TRUE(
            frameUntil([&] { return (login = control.checkSceneMsg(kQidLaunch)) != nullptr; }));
        ASSERT_EQ(cmd::kLogin, login.getInt("cmd"));
        if (login.getInt("roleid") != 0) return;
        control.sendNewRoleAsk(1, nickname);
        ASSERT_TRUE(frameUntil([&] { return control.role().roleid() != 0; }));
    }

    MyFriendDlg* friendDlg(World* w) {
        if (!w->child(World::kFriendDlg)) m_driver.tap("//FRIEND");
        m_driver.step(1);
        return dynamic_cast<MyFriendDlg*>(w->child(World::kFriendDlg));
    }
    static CheckBox* row(MyFriendDlg* d, const std::string& nickname) {
        return dynamic_cast<CheckBox*>(d->friendList()->item(nickname));
    }
    // The message lines of the open conversation.
    static std::vector<std::string> lines(MyFriendDlg* d) {
        std::vector<std::string> out;
        for (engine::ui::Widget* w : d->chatList()->items())
            if (auto* t = dynamic_cast<engine::ui::Text*>(w->child("MSG")))
                out.push_back(t->string());
        return out;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    engine::TestDriver m_driver;
    CClient m_clientA;
    CGameControl m_a{m_clientA};
    int m_gateA = 0;
    int m_gateB = 0;
};

TEST_F(TwoClients, BefriendTalkInviteReadAfterALoginAndTakeTheGiftOnce) {
    CGameControl& b = *CGameControl::instance();
    ASSERT_NO_FATAL_FAILURE(logIn(b, CClient::instance(), "Birchwood", &m_gateB));
    ASSERT_NO_FATAL_FAILURE(logIn(m_a, m_clientA, "Alderwood", &m_gateA));
    const uint32_t idA = m_a.role().roleid();
    const uint32_t idB = b.role().roleid();
    World* w = HeadlessClient::openLobby(m_driver);
    ASSERT_NE(nullptr, w);

    // A looks B up by its id and sees B's nickname, then applies.
    m_a.sendQueryRoleAsk(idB);
    Common::RoleData found;
    ASSERT_TRUE(frameUntil([&] { return m_a.queriedRole(idB, &found); }));
    EXPECT_EQ("Birchwood", found.nickname());
    m_a.sendApplyFriendAsk(idB);

    // B sees the red point, opens the applications and agrees.
    ASSERT_TRUE(frameUntil([&] { return m_driver.find("//FRIEND")->child(World::kPoint); }));
    MyFriendDlg* d = friendDlg(w);
    ASSERT_NE(nullptr, d);
    m_driver.tapNode(d->tab(MyFriendDlg::kTabApplication));
    m_driver.step(1);
    ASSERT_EQ(1u, d->applicationList()->count());
    m_driver.tapNode(d->applicationList()->item(0)->child(MyFriendDlg::kAgree));

    // Both lists show the other, online.
    ASSERT_TRUE(frameUntil([&] { return m_a.role().getAFriend(idB).online; }));
    m_driver.tapNode(d->tab(MyFriendDlg::kTabFriend));
    ASSERT_TRUE(frameUntil([&] { return row(d, "Alderwood") != nullptr; }));
    EXPECT_EQ("ui_friend_item.png", row(d, "Alderwood")->showingBackground());
    EXPECT_TRUE(b.role().getAFriend(idA).online);

    // A's line reaches B's open conversation.
    m_driver.tapNode(row(d, "Alderwood"));
    m_a.sendFriendMsg(idB, "hello Birchwood");
    ASSERT_TRUE(frameUntil([&] { return has(lines(d), "hello Birchwood"); }));

    // From a room of its own, B invites A from the room's friend list.
    d->onCloseDlg(nullptr);
    b.sendCreateRoomAsk(2, 1, "map1", "", false);
    engine::Director::getInstance()->pushScene(Room::createScene());
    ASSERT_TRUE(frameUntil([&] { return m_driver.find("//ROOM/INVITE") != nullptr; }));
    m_driver.tap("//ROOM/INVITE");
    const std::string send = "//" + std::to_string(idA) + "/SEND_INVITE";
    ASSERT_TRUE(frameUntil([&] { return m_driver.find(send) != nullptr; }));
    m_driver.tap(send);
    CUIMsg invite;
    ASSERT_TRUE(frameUntil([&] {
        for (CUIMsg m; (m = m_a.checkSceneMsg(kQidShared));)
            if (m.getInt("cmd") == cmd::kRoomInvite) invite = std::move(m);
        return invite != nullptr;
    }));
    EXPECT_EQ("Birchwood", invite.getText("nickname"));
    engine::Director::getInstance()->popScene();
    m_driver.step(2);
    d = friendDlg(w);
    ASSERT_NE(nullptr, d);

    // B goes offline: A hears it once the grace has passed.
    CClient::instance().closeConnect(m_gateB);
    m_gateB = 0;
    ASSERT_TRUE(frameUntil([&] { return !m_a.role().getAFriend(idB).online; }));

    // A writes to the offline B; B reads it after its next login.
    m_a.sendFriendMsg(idB, "while you were away");
    ASSERT_TRUE(frameUntil([&] { return m_a.role().getAFriend(idB).msgs.size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(logIn(b, CClient::instance(), "Birchwood", &m_gateB));
    d->onCloseDlg(nullptr);
    d = friendDlg(w);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, row(d, "Alderwood"));
    m_driver.tapNode(row(d, "Alderwood"));
    m_driver.step(1);
    EXPECT_TRUE(has(lines(d), "while you were away"));
    d->onCloseDlg(nullptr);

    // The welcome mail's gift reaches the bag once.
    m_driver.tap("//MAIL");
    m_driver.step(1);
    auto* mail = dynamic_cast<MyMailDlg*>(w->child(World::kMailDlg));
    ASSERT_NE(nullptr, mail);
    ASSERT_TRUE(frameUntil([&] { return mail->mailList()->count() == 1; }));
    ASSERT_TRUE(frameUntil([&] { return b.role().getAMail(1).state == Mail::kRead; }));
    ASSERT_TRUE(mail->extractButton()->visible());
    const int coins = b.role().coins();
    m_driver.tapNode(mail->extractButton());
    ASSERT_TRUE(frameUntil([&] { return b.role().hasBagItem(901); }));
    EXPECT_EQ(Mail::kFinished, b.role().getAMail(1).state);
    EXPECT_GT(b.role().coins(), coins);
    const auto bag = b.role().bag();

    b.sendExtractMailItemAsk(1);
    ASSERT_TRUE(frameUntil([&] {
        for (engine::Node* c : m_driver.scene()->children())
            if (auto* tip = dynamic_cast<TipDlg*>(c))
                return tip->text() == CGameCfg::instance()->errValue(err::kNothingToCollect);
        return false;
    }));
    EXPECT_EQ(bag, b.role().bag());
}

}  // namespace
