// The friend and mail handlers of the control core: the lists they keep in the own role and the
// UI messages they post, fed through dispatch; the friend lock shared with a reading main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ControlFixture.h"
#include "ErrCode.h"
#include "lobby/MyFriendDlg.h"

namespace {

// Every test logs in under this role id. A friend line carrying it as its writer is the player's
// own line.
constexpr uint32_t kOwnId = 42;

// Items keep the order of the argument, and the tests rely on it: each new application goes in
// front, so {11, 12} sent in one push is listed as 12, 11.
Terminal::TipApplyFriend applications(std::vector<std::pair<uint32_t, std::string>> who) {
    Terminal::TipApplyFriend tip;
    for (const auto& [id, nick] : who) {
        auto* item = tip.add_items();
        item->set_roleid(id);
        item->set_sex(1);
        item->set_nickname(nick);
        // The minute comes from the id, so different ids such as 11 and 12 get different times
        // (05:11, 05:12).
        item->set_dtime("2026-12-26 05:" + std::to_string(id % 60));
    }
    return tip;
}

// A mail as the server lists it, with its items as (item id, count) pairs. The state given here is
// the sent one. The stored state can differ: a mail sent with state 1 and no items is kept as 2.
Terminal::MailNode mailNode(uint32_t id, int state, std::vector<std::pair<int, int>> items) {
    Terminal::MailNode n;
    n.set_id(id);
    n.set_name("N" + std::to_string(id));
    n.set_title("T" + std::to_string(id));
    n.set_s(state);
    for (auto [item, count] : items) {
        auto* p = n.add_items();
        p->set_first(item);
        p->set_second(count);
    }
    return n;
}

// Starts each test from a logged-in role with 100 coins, 5 tickets and one friend, 7, who is
// online. The login goes through dispatch like any other answer, so the handlers work on a role
// that was filled the normal way.
class SocialTest : public ::testing::Test {
  protected:
    SocialTest() : m_control(m_client) {
        Terminal::LoginRes login;
        auto* role = login.mutable_role();
        role->set_roleid(kOwnId);
        role->set_nickname("Ada");
        role->set_coins(100);
        role->set_tickets(5);
        auto* f = role->add_friends();
        f->set_roleid(7);
        f->set_nickname("Bo");
        f->set_online(true);
        dispatch(cmd::kLogin, body(login));
        // Throws away what the login queued, so a test that compares drain() later sees just the
        // messages its own answers caused.
        drain();
    }

    void dispatch(uint16_t c, const std::string& data, uint16_t err = 0) {
        m_control.dispatch(frameOf(c, err, data));
    }
    // The lobby queue's messages as text.
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        while (m_control.queuedCount(kQidWorld) > 0)
            out.push_back(m_control.checkSceneMsg(kQidWorld).print());
        // Launch queue messages are taken off but not returned, so they neither show up in a
        // comparison nor stay behind for the next one.
        while (m_control.queuedCount(kQidLaunch) > 0)
            m_control.checkSceneMsg(kQidLaunch);
        return out;
    }
    // Prints the applications in stored order, so one string comparison checks ids, nicknames and
    // order together. Each entry ends with a space, which the expected text must have too.
    std::string appIds() {
        std::string s;
        for (const FriendApplication& a : m_control.role().applications())
            s += std::to_string(a.roleid) + ":" + a.nickname + " ";
        return s;
    }
    std::string mailText() {
        std::string s;
        for (const Mail& m : m_control.role().mails())
            s += std::to_string(m.id) + "/" + std::to_string(m.state) + " ";
        return s;
    }

    engine::LogCapture m_log;
    // Must stay above m_control, which is constructed from it: members are built in declaration
    // order and destroyed in reverse.
    CClient m_client;
    CGameControl m_control;
};

TEST_F(SocialTest, ApplicationsGoFirstAndARepeatUpdatesItsRow) {
    dispatch(cmd::kTipApplyFriend, body(applications({{11, "Cy"}, {12, "Di"}})));
    EXPECT_EQ("12:Di 11:Cy ", appIds());
    // 11 is known, so it keeps its row at the end and takes the new nickname, while 13 is new and
    // goes to the front.
    dispatch(cmd::kTipApplyFriend, body(applications({{11, "Cyrus"}, {13, "Ed"}})));
    EXPECT_EQ("13:Ed 12:Di 11:Cyrus ", appIds());
    // One message is posted per push, not per application: four items in two pushes give two
    // messages.
    EXPECT_EQ((std::vector<std::string>{R"({"cmd":1104,"err":0})", R"({"cmd":1104,"err":0})"}),
              drain());
}

TEST_F(SocialTest, AgreeAndRefuseFindTheApplicationByRoleIdNotByRow) {
    dispatch(cmd::kTipApplyFriend, body(applications({{11, "Cy"}, {12, "Di"}})));
    // Row 1 was 11 when the player looked; a push puts 13 in front before the button acts.
    dispatch(cmd::kTipApplyFriend, body(applications({{13, "Ed"}})));
    // The row is removed by the send itself. No answer is dispatched before the list is checked.
    EXPECT_TRUE(m_control.sendAgreeApplyFriendAsk(11));
    EXPECT_EQ("13:Ed 12:Di ", appIds());
    EXPECT_TRUE(m_control.delApplication(12));
    EXPECT_EQ("13:Ed ", appIds());
    // Gone already (a stale button): nothing happens.
    EXPECT_FALSE(m_control.sendAgreeApplyFriendAsk(11));
    EXPECT_FALSE(m_control.delApplication(12));
    EXPECT_EQ("13:Ed ", appIds());
}

TEST_F(SocialTest, AgreedFriendIsAddedOnceAndADeleteClosesItsConversation) {
    Terminal::AgreeApplyFriendRes res;
    res.mutable_node()->set_roleid(11);
    res.mutable_node()->set_nickname("Cy");
    res.mutable_node()->set_online(true);
    dispatch(cmd::kAgreeApplyFriend, body(res));
    // The repeated answer still posts its UI message, but the list stays at two: Bo from the login
    // and one Cy.
    dispatch(cmd::kAgreeApplyFriend, body(res));
    ASSERT_EQ(2u, m_control.role().friends().size());
    EXPECT_EQ("Cy", m_control.role().getAFriend(11).nickname);

    // Opens the conversation with 11, so that the accepted delete has something to close.
    // Afterwards chatFriend() is 0.
    m_control.role().setChatFriend(11);
    Terminal::DeleteFriendRes del;
    dispatch(cmd::kDeleteFriend, body(del), err::kNotFriend);  // refused: nothing removed
    EXPECT_EQ(11u, m_control.role().getAFriend(11).roleid);
    del.set_roleid(11);
    dispatch(cmd::kDeleteFriend, body(del));
    // An unknown id gives a Friend whose role id is 0, which is how a missing friend is told here.
    EXPECT_EQ(0u, m_control.role().getAFriend(11).roleid);
    EXPECT_EQ(0u, m_control.role().chatFriend());
    EXPECT_EQ((std::vector<std::string>{R"({"cmd":1102,"err":0})", R"({"cmd":1102,"err":0})",
                                        R"({"cmd":1103,"err":7001})", R"({"cmd":1103,"err":0})"}),
              drain());
}

TEST_F(SocialTest, OnlinePushAndFriendLinesChangeOnlyKnownFriends) {
    Terminal::TipOnlineFriend off;
    off.add_roleids(7);
    // 99 is not a friend. Naming it in the same push must not keep 7, online since the login, from
    // going offline.
    off.add_roleids(99);
    off.set_online(false);
    dispatch(cmd::kTipOnlineFriend, body(off));
    EXPECT_FALSE(m_control.role().getAFriend(7).online);

    Terminal::RecvFriendMsg line;
    // friend_id picks the conversation and roleid names the writer, so this is the player's own
    // line filed under Bo.
    line.set_friend_id(7);
    line.set_roleid(kOwnId);
    line.set_msg("hi");
    line.set_dtime("12-26 05:30");
    dispatch(cmd::kRecvFriendMsg, body(line));
    line.set_friend_id(99);  // no such friend
    // Nothing is stored for 99 and Bo keeps his single line, yet the UI message is posted with
    // role id 99.
    dispatch(cmd::kRecvFriendMsg, body(line));
    const Friend bo = m_control.role().getAFriend(7);
    ASSERT_EQ(1u, bo.msgs.size());
    EXPECT_EQ(kOwnId, bo.msgs[0].roleid);
    EXPECT_EQ("hi", bo.msgs[0].msg);
    EXPECT_EQ("12-26 05:30", bo.msgs[0].dtime);
    EXPECT_TRUE(bo.hasNewMsg);
    EXPECT_EQ(
        (std::vector<std::string>{R"({"cmd":1105,"err":0})", R"({"cmd":1107,"err":0,"roleid":7})",
                                  R"({"cmd":1107,"err":0,"roleid":99})"}),
        drain());
}

TEST_F(SocialTest, FriendLinesFromTheMessageThreadWhileTheSceneCopiesTheLists) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        // A failing ASSERT in a lambda returns from the lambda alone. The reader would end early,
        // while the writing loop and join() still run to their end.
        while (!stop.load()) {
            for (const Friend& f : m_control.role().friends())
                ASSERT_LE(f.msgs.size(), 200u);
            (void)m_control.role().getAFriend(7);
        }
    });
    Terminal::RecvFriendMsg line;
    line.set_friend_id(7);
    line.set_roleid(7);
    line.set_msg("tick");
    for (int i = 0; i < 200; ++i) {
        dispatch(cmd::kRecvFriendMsg, body(line));
        // Takes off the message each line posts, so the queue does not grow over the 200 rounds.
        m_control.checkSceneMsg(kQidWorld);
    }
    // Has to come before join(), which would otherwise wait forever on the reader's loop.
    stop = true;
    reader.join();
    EXPECT_EQ(200u, m_control.role().getAFriend(7).msgs.size());
}

TEST_F(SocialTest, MailListAppendsNewMailsOnceAndSortsThem) {
    Terminal::ListMailRes res;
    *res.add_mails() = mailNode(5, 1, {{801, 10}});
    *res.add_mails() = mailNode(6, 0, {});
    *res.add_mails() = mailNode(7, 0, {{901, 1}});
    *res.add_mails() = mailNode(8, 1, {});  // read, nothing to take: done
    dispatch(cmd::kListMail, body(res));
    // Sorted by state first, then by id from high to low: unread 7 and 6, then 5 with items left
    // to take, then 8, which is done.
    EXPECT_EQ("7/0 6/0 5/1 8/2 ", mailText());
    // The highest id counts, not the first or last row: 8 would be the answer wherever the sort
    // had put it.
    EXPECT_EQ(8u, m_control.role().getMailMaxId());
    dispatch(cmd::kListMail, body(res));  // sent again: no second copy
    EXPECT_EQ("7/0 6/0 5/1 8/2 ", mailText());

    Terminal::ReadMail read;
    read.set_mailid(6);
    dispatch(cmd::kReadMail, body(read));
    read.set_mailid(7);
    dispatch(cmd::kReadMail, body(read));
    // Reading moves 6 straight to 2, as it holds no items, and 7 only to 1, as its item is still
    // to be taken. Among the finished mails 8 stands before 6.
    EXPECT_EQ("7/1 5/1 8/2 6/2 ", mailText());
    EXPECT_EQ(0, m_control.role().unreadMailCount());

    dispatch(cmd::kMailNotice, "");
    EXPECT_TRUE(m_control.role().mailCheck());
}

TEST_F(SocialTest, ExtractCreditsOnlyWhatTheServerHandedOut) {
    Terminal::ListMailRes list;
    *list.add_mails() = mailNode(3, 1, {{801, 50}, {802, 2}, {901, 1}});
    dispatch(cmd::kListMail, body(list));
    drain();

    // The same body is sent twice, first with an error code and then without, so the code alone
    // decides whether anything is credited.
    Terminal::ExtractMailItemRes res;
    res.set_mailid(3);
    auto add = [&](int item, int count) {
        auto* p = res.add_items();
        p->set_first(item);
        p->set_second(count);
    };
    add(801, 50);
    add(802, 2);
    add(901, 1);
    // Refused: the items are ignored, the mail keeps its state and the bag its content.
    dispatch(cmd::kExtractMailItem, body(res), err::kNothingToCollect);
    EXPECT_EQ(100, m_control.role().coins());
    EXPECT_FALSE(m_control.role().hasBagItem(901));
    EXPECT_EQ("3/1 ", mailText());
    EXPECT_EQ((std::vector<std::string>{R"({"cmd":1204,"err":5003})"}), drain());

    dispatch(cmd::kExtractMailItem, body(res));
    // 801 counts as coins (100 + 50 = 150) and 802 as tickets (5 + 2 = 7). Neither is kept as a
    // bag item, unlike 901.
    EXPECT_EQ(150, m_control.role().coins());
    EXPECT_EQ(7, m_control.role().tickets());
    EXPECT_TRUE(m_control.role().hasBagItem(901));
    EXPECT_FALSE(m_control.role().hasBagItem(801));
    EXPECT_EQ("3/2 ", mailText());
    // The balance message, with new totals and added amounts, is posted before the answer's own
    // message.
    EXPECT_EQ((std::vector<std::string>{
                  R"({"cmd":1905,"err":0,"coins":150,"tickets":7,"add_coins":50,"add_tickets":2})",
                  R"({"cmd":1204,"err":0})"}),
              drain());
}

TEST(FriendSearch, DigitsReadAsARoleIdOnlyWithinThirtyTwoBits) {
    struct Case {
        const char* digits;
        bool ok;
        uint32_t id;
    } cases[] = {{"10001", true, 10001},
                 {"0", true, 0},
                 {"4294967295", true, 4294967295u},
                 {"4294967296", false, 0},
                 {"99999999999", false, 0},
                 {"", false, 0},
                 {"12a", false, 0}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the accepted "0" shows that the id was really
        // written. After a refusal only the return value is checked.
        uint32_t id = 7;
        EXPECT_EQ(c.ok, MyFriendDlg::roleIdOf(c.digits, &id)) << c.digits;
        if (c.ok) {
            EXPECT_EQ(c.id, id) << c.digits;
        }
    }
}

}  // namespace
