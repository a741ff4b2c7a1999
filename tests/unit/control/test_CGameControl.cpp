// The control core's queues, sender check and account handlers, fed the way the message thread
// feeds them (dispatch), with a client that is never started.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ControlFixture.h"
#include "config/CGameCfg.h"
#include "control/CModelLock.h"

namespace {

// A role with fixed values that the expected JSON texts below repeat, among them 500 coins, 20
// tickets, rank 77 and one friend with id 8. Only the id and the level vary, so changing anything
// else here means changing those texts.
Common::RoleData roleData(uint32_t roleid, int level = 3) {
    Common::RoleData d;
    d.set_roleid(roleid);
    d.set_nickname("Ada");
    d.set_sex(1);
    d.set_level(level);
    d.set_coins(500);
    d.set_tickets(20);
    d.set_rank(77);
    d.add_heros(101);
    auto* item = d.add_bag_items();
    item->set_first(901);
    item->set_second(2);
    auto* f = d.add_friends();
    f->set_roleid(8);
    f->set_nickname("Bo");
    f->set_online(true);
    return d;
}

std::string loginBody(uint32_t roleid) {
    Terminal::LoginRes res;
    *res.mutable_role() = roleData(roleid);
    return body(res);
}

class ControlTest : public ::testing::Test {
  protected:
    ControlTest() : m_control(m_client) {}

    // Every queue drained; what was in them, by queue.
    std::vector<std::pair<int, std::string>> drainAll() {
        std::vector<std::pair<int, std::string>> out;
        for (int q = 0; q < kQidCount; ++q) {
            // The count is tested before each take, because a poll on an empty queue would fall
            // back to the shared one and file its message under the wrong number. Each poll also
            // changes the current scene, so a test that depends on the scene calls setScene after
            // draining.
            while (m_control.queuedCount(q) > 0) {
                // Queue 0 is only reached through a scene whose own queue is empty.
                CUIMsg m = m_control.checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
                out.emplace_back(q, jsonText(m.json()));
            }
        }
        return out;
    }
    std::size_t totalQueued() const { return queuedTotal(m_control); }
    // Polling is how the core learns which scene is running, so a poll is used to set it. It must
    // find nothing, or it would swallow a message that the test still needs.
    void setScene(SCENE_MSG_QID q) { EXPECT_EQ(nullptr, m_control.checkSceneMsg(q)); }

    // Members are built in this order and destroyed in reverse. The core takes m_client in its
    // constructor, so the client must exist first; the log capture and the host handler are in
    // place before the core is built and until it is gone.
    engine::LogCapture m_log;
    HostReports m_reports;
    CClient m_client;
    CGameControl m_control;
};

TEST_F(ControlTest, SceneQueueFallsBackToTheSharedQueue) {
    for (int i = 1; i <= 2; ++i) {
        CUIMsg m = CGameControl::createUIMsg(1015, 0);
        m.setInt("n", i);
        m_control.pushUIMsg(kQidRoom, std::move(m));
    }
    m_control.pushUIMsg(kQidShared, CGameControl::createUIMsg(1012, 0));
    m_control.pushUIMsg(kQidCreateRole, CGameControl::createUIMsg(1002, 0));

    // The room's own queue goes first, so its two messages come out in the order they were pushed,
    // and only the third poll reaches the shared queue. The fourth finds both empty and leaves the
    // create-role message where it is.
    CUIMsg a = m_control.checkSceneMsg(kQidRoom);
    CUIMsg b = m_control.checkSceneMsg(kQidRoom);
    CUIMsg c = m_control.checkSceneMsg(kQidRoom);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(R"({"cmd":1015,"err":0,"n":1})", jsonText(a.json()));
    EXPECT_EQ(R"({"cmd":1015,"err":0,"n":2})", jsonText(b.json()));
    EXPECT_EQ(R"({"cmd":1012,"err":0})", jsonText(c.json()));
    EXPECT_EQ(nullptr, m_control.checkSceneMsg(kQidRoom));
    EXPECT_EQ(kQidRoom, m_control.currentScene());

    // A queue nobody polls keeps its message until its scene runs again.
    EXPECT_EQ(nullptr, m_control.checkSceneMsg(kQidWorld));
    EXPECT_EQ(kQidWorld, m_control.currentScene());
    EXPECT_EQ(1u, m_control.queuedCount(kQidCreateRole));
    CUIMsg d = m_control.checkSceneMsg(kQidCreateRole);
    ASSERT_TRUE(d);
    EXPECT_EQ(1002, jsonInt(d.json(), "cmd"));
}

TEST_F(ControlTest, LobbyTakesAnInvitationFromTheSharedQueue) {
    m_control.pushUIMsg(kQidShared, CGameControl::createUIMsg(1012, 0));
    CUIMsg m = m_control.checkSceneMsg(kQidWorld);
    ASSERT_TRUE(m);
    EXPECT_EQ(1012, jsonInt(m.json(), "cmd"));
}

TEST_F(ControlTest, HornQueueIsFirstInFirstOut) {
    EXPECT_EQ(nullptr, m_control.checkHornMsg());
    m_control.pushHornMsg(5, 1, "a", "one");
    m_control.pushHornMsg(6, 0, "b", "two");
    // Both are taken before either is checked, so the first message has to stay valid after the
    // second has left the queue.
    auto first = m_control.checkHornMsg();
    auto second = m_control.checkHornMsg();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(5u, first->roleid);
    EXPECT_EQ("one", first->content);
    EXPECT_EQ(6u, second->roleid);
    EXPECT_EQ(0, second->sex);
    EXPECT_EQ("b", second->nickname);
    EXPECT_EQ(nullptr, m_control.checkHornMsg());
}

TEST_F(ControlTest, HandlersAreTheTablesInItsListeningOrder) {
    const auto handlers = m_control.handlers();
    std::vector<uint16_t> order;
    for (const auto& h : handlers) {
        const cmd::Info* info = cmd::find(h.cmd);
        ASSERT_NE(nullptr, info) << h.cmd;
        ASSERT_NE(nullptr, info->handler) << h.cmd;
        EXPECT_STREQ(info->handler, h.name) << h.cmd;
        order.push_back(h.cmd);
    }
    std::vector<uint16_t> expected;
    // Built from the listening order, leaving out ids the core does not handle. A handler in the
    // wrong place, or one that the order does not name, makes the two lists differ.
    for (uint16_t id : cmd::kListenOrder)
        if (m_control.handles(id)) expected.push_back(id);
    EXPECT_EQ(expected, order);
    for (uint16_t id : {1901, 1902, 1001, 1002, 1003, 1905})
        EXPECT_TRUE(m_control.handles(id)) << id;
    EXPECT_FALSE(m_control.handles(1004));  // world chat: nothing to answer
    EXPECT_FALSE(m_control.handles(1907));
}

TEST_F(ControlTest, CommandsAreAcceptedOnlyFromTheirConnection) {
    m_control.setGateConn(5);
    m_control.setGameConn(7);
    // Login belongs to the gate, which is connection 5 here. Connection 0 is accepted as well,
    // while the game link 7 and the unknown 9 are refused.
    struct Case {
        int conn;
        bool accepted;
    } cases[] = {{5, true}, {0, true}, {7, false}, {9, false}};
    for (const Case& c : cases) {
        m_log.clear();
        m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(0), c.conn));
        EXPECT_EQ(c.accepted ? 1u : 0u, m_control.queuedCount(kQidLaunch)) << c.conn;
        if (!c.accepted) {
            EXPECT_TRUE(m_log.contains("Dropped msg[1001] from conn " + std::to_string(c.conn)))
                << m_log.text();
            // A refused frame is dropped before its body is parsed, so the message type does not
            // reach the log.
            EXPECT_FALSE(m_log.contains("Terminal.LoginRes")) << c.conn;
        }
        // Takes out an accepted login, so the next round counts from zero again.
        drainAll();
    }
    // A game link that is not yet known to the core counts as a stranger too.
    m_control.setGameConn(0);
    m_control.dispatch(frameOf(cmd::kUpdateBaseData, 0, "", 7));
    EXPECT_EQ(0u, totalQueued());
}

TEST_F(ControlTest, UnknownCommandIsLoggedAndDropped) {
    m_control.dispatch(frameOf(1004, 0, "", 0));
    EXPECT_TRUE(m_log.contains("No such cmd[1004]"));
    EXPECT_EQ(0u, totalQueued());
}

TEST_F(ControlTest, LoginWithARoleReportsEnterServer) {
    m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(42)));
    // The newline right after the name tells a parsed message from a failed one, which is logged
    // as the name followed by " parse fail".
    EXPECT_TRUE(m_log.contains("Terminal.LoginRes\n")) << m_log.text();
    CUIMsg m = m_control.checkSceneMsg(kQidLaunch);
    ASSERT_TRUE(m);
    EXPECT_EQ(R"({"cmd":1001,"err":0,"roleid":42})", jsonText(m.json()));
    EXPECT_EQ(42u, m_control.role().roleid());
    EXPECT_EQ("Ada", m_control.role().nickname());
    ASSERT_EQ(1u, m_control.role().friends().size());
    ASSERT_EQ(std::vector<std::string>{"enterServer"}, m_reports.types());
    // The values come from roleData: level 3 appears as "lev", sex 1 as "gender" and rank 77 as
    // "rankv".
    EXPECT_EQ(
        R"({"type":"enterServer","roleid":42,"lev":3,"nickname":"Ada","gender":1,"rankv":77,"tickets":20})",
        m_reports.all()[0]);
}

TEST_F(ControlTest, LoginWithRoleIdZeroReportsNothing) {
    m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(0)));
    CUIMsg m = m_control.checkSceneMsg(kQidLaunch);
    ASSERT_TRUE(m);
    // The scene still gets its answer, with the id 0 in it; only the host report is left out.
    EXPECT_EQ(0, jsonInt(m.json(), "roleid"));
    EXPECT_TRUE(m_reports.all().empty());
}

TEST_F(ControlTest, FailedLoginIsPostedAndLeavesTheRoleAlone) {
    m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(42)));
    drainAll();
    // The failed answer carries a different role, 43, so a handler that copied it in spite of the
    // error would be noticed.
    Terminal::LoginRes other;
    *other.mutable_role() = roleData(43);
    m_control.dispatch(frameOf(cmd::kLogin, 1003, body(other)));
    CUIMsg m = m_control.checkSceneMsg(kQidLaunch);
    ASSERT_TRUE(m);
    EXPECT_EQ(R"({"cmd":1001,"err":1003})", jsonText(m.json()));
    EXPECT_EQ(42u, m_control.role().roleid());
    // This is still the report of the first login; the failed one added none.
    EXPECT_EQ(1u, m_reports.all().size());
}

TEST_F(ControlTest, ReconnectionLoginKeepsSeatAndOpenConversation) {
    struct Case {
        bool reconn;
        int seat;
        uint32_t chatFriend;
    } cases[] = {{true, 2, 8}, {false, 0, 0}};
    for (const Case& c : cases) {
        // Set anew in each round, so both start alike. loginBody fills in neither value, so what
        // is left after the login depends on the reconnect flag alone.
        m_control.role().setSeat(2);
        m_control.role().setChatFriend(8);
        // The flag is remembered until the login answer arrives: with true the seat 2 and friend 8
        // survive it, with false both become 0.
        m_control.sendLoginAsk("tok", c.reconn);  // no gate link: nothing goes out
        EXPECT_EQ("tok", m_control.loginSession());
        m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(42)));
        EXPECT_EQ(c.seat, m_control.role().seat()) << c.reconn;
        EXPECT_EQ(c.chatFriend, m_control.role().chatFriend()) << c.reconn;
        // The friend list is replaced and not appended to, so a second login still leaves one
        // friend.
        EXPECT_EQ(1u, m_control.role().friends().size()) << c.reconn;
        drainAll();
    }
}

TEST_F(ControlTest, NewRoleAnswerInitialisesTheRoleWhateverTheResult) {
    Terminal::NewRoleRes ok;
    *ok.mutable_role() = roleData(61);
    m_control.dispatch(frameOf(cmd::kNewRole, 0, body(ok)));
    CUIMsg m = m_control.checkSceneMsg(kQidCreateRole);
    ASSERT_TRUE(m);
    EXPECT_EQ(R"({"cmd":1002,"err":0,"roleid":61})", jsonText(m.json()));
    EXPECT_EQ(61u, m_control.role().roleid());
    EXPECT_EQ(std::vector<std::string>{"createRole"}, m_reports.types());

    // A refused name: the (empty) role still replaces the own one; no report.
    m_control.dispatch(frameOf(cmd::kNewRole, 1008, body(Terminal::NewRoleRes())));
    m = m_control.checkSceneMsg(kQidCreateRole);
    ASSERT_TRUE(m);
    // Unlike a failed login, a refused new role posts the role id together with the error.
    EXPECT_EQ(R"({"cmd":1002,"err":1008,"roleid":0})", jsonText(m.json()));
    EXPECT_EQ(0u, m_control.role().roleid());
    EXPECT_EQ(1u, m_reports.all().size());
}

TEST_F(ControlTest, SignInPostsBaseDataThenTheSignIn) {
    m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(42)));
    drainAll();
    Terminal::SignInRes res;
    res.set_stamp(20261223);
    res.set_stimes(4);
    res.set_add_coins(300);
    m_control.dispatch(frameOf(cmd::kSignIn, 0, body(res)));
    // The first message holds the new totals, 500 coins from the login plus 300 making 800, with
    // add_coins at 0. The gain itself stands in the sign-in message that follows.
    CUIMsg first = m_control.checkSceneMsg(kQidWorld);
    CUIMsg second = m_control.checkSceneMsg(kQidWorld);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(R"({"cmd":1905,"err":0,"coins":800,"tickets":20,"add_coins":0,"add_tickets":0})",
              jsonText(first.json()));
    EXPECT_EQ(R"({"cmd":1003,"err":0,"stimes":4,"add_coins":300})", jsonText(second.json()));
    EXPECT_EQ(nullptr, m_control.checkSceneMsg(kQidWorld));
    EXPECT_EQ(4, m_control.role().signTimes());
    EXPECT_EQ(20261223, m_control.role().signStamp());
    EXPECT_EQ(800, m_control.role().coins());

    // Already signed in today: only the error, nothing changes.
    m_control.dispatch(frameOf(cmd::kSignIn, 1010, body(res)));
    CUIMsg err = m_control.checkSceneMsg(kQidWorld);
    ASSERT_TRUE(err);
    EXPECT_EQ(R"({"cmd":1003,"err":1010})", jsonText(err.json()));
    EXPECT_EQ(nullptr, m_control.checkSceneMsg(kQidWorld));
    // The error frame carried the same body with 300 coins; 800 shows that they were not added a
    // second time.
    EXPECT_EQ(800, m_control.role().coins());
}

TEST_F(ControlTest, QueryAnswerIsStoredAlwaysAndPostedOnlyToLobbyOrRoom) {
    const SCENE_MSG_QID scenes[] = {kQidShared,     kQidLaunch, kQidCreateRole, kQidWorld,
                                    kQidCreateRoom, kQidRoom,   kQidGame};
    // Counted up before use, so the seven scenes get the ids 301 to 307 and no stored copy can
    // pass for another.
    uint32_t id = 300;
    for (SCENE_MSG_QID scene : scenes) {
        // The handler looks at the current scene when the answer arrives, so the scene has to be
        // set before the dispatch.
        setScene(scene);
        Terminal::QueryRoleRes res;
        *res.mutable_role() = roleData(++id, scene);
        m_control.dispatch(frameOf(cmd::kQueryRole, 0, body(res)));
        Common::RoleData stored;
        ASSERT_TRUE(m_control.queriedRole(id, &stored)) << scene;
        // The role was sent with the scene's number as its level, which ties the stored copy to
        // this round.
        EXPECT_EQ(static_cast<int>(scene), stored.level());
        const bool posts = scene == kQidWorld || scene == kQidRoom;
        EXPECT_EQ(posts ? 1u : 0u, totalQueued()) << scene;
        if (posts) {
            CUIMsg m = m_control.checkSceneMsg(scene);
            ASSERT_TRUE(m);
            EXPECT_EQ(R"({"cmd":1902,"err":0,"roleid":)" + std::to_string(id) + "}",
                      jsonText(m.json()));
        }
    }
    // An error answer still replaces the copy it carries.
    setScene(kQidWorld);
    Terminal::QueryRoleRes again;
    *again.mutable_role() = roleData(301, 99);
    m_control.dispatch(frameOf(cmd::kQueryRole, 1, body(again)));
    Common::RoleData stored;
    ASSERT_TRUE(m_control.queriedRole(301, &stored));
    // Id 301 was stored in the first round with that scene's number as its level, so 99 can only
    // come from the error answer.
    EXPECT_EQ(99, stored.level());
    CUIMsg m = m_control.checkSceneMsg(kQidWorld);
    ASSERT_TRUE(m);
    EXPECT_EQ(1, jsonInt(m.json(), "err"));
    EXPECT_FALSE(m_control.queriedRole(9999, nullptr));
}

TEST_F(ControlTest, LevelUpIsReportedOnlyWhenTheLevelRises) {
    // After the login at level 5 the updates go 5 (equal), 4 (lower), 6 (up from 4), 6 (equal) and
    // 9 (up from 6), so only the third and the fifth are reported.
    struct Case {
        int level;
        bool reported;
    } cases[] = {{5, false}, {4, false}, {6, true}, {6, false}, {9, true}};
    Terminal::LoginRes login;
    *login.mutable_role() = roleData(42, 5);
    m_control.dispatch(frameOf(cmd::kLogin, 0, body(login)));
    drainAll();
    int level = 5;
    int coins = 1000;
    for (const Case& c : cases) {
        const std::size_t before = m_reports.all().size();
        // Both start with values the callback would not deliver, so a report that did not run it
        // fails the checks below.
        int levelSeen = -1;
        std::size_t queuedSeen = 99;
        // Runs inside dispatch, in the middle of the handler. The model lock must be free at that
        // point, and the callback reads the role and the queue to show that neither has been
        // updated yet.
        m_reports.onReport([&] {
            EXPECT_FALSE(CModelLock::heldHere());
            levelSeen = m_control.role().level();
            queuedSeen = m_control.queuedCount(kQidWorld);
        });
        Terminal::UpdateBaseData u;
        u.set_level(c.level);
        // One more coin each round, so every posted message can be told from the one before.
        u.set_coins(++coins);
        u.set_tickets(7);
        // The frame's result code is not looked at.
        m_control.dispatch(frameOf(cmd::kUpdateBaseData, 33, body(u)));
        const auto reports = m_reports.types();
        ASSERT_EQ(before + (c.reported ? 1 : 0), reports.size()) << c.level;
        if (c.reported) {
            EXPECT_EQ("levelUp", reports.back());
            // Reported before the lobby sees the new values.
            EXPECT_EQ(level, levelSeen);
            EXPECT_EQ(0u, queuedSeen);
        }
        // Moved on only after the checks, because levelSeen is compared with the level held before
        // this update.
        level = c.level;
        EXPECT_EQ(c.level, m_control.role().level());
        CUIMsg m = m_control.checkSceneMsg(kQidWorld);
        ASSERT_TRUE(m);
        EXPECT_EQ(R"({"cmd":1905,"err":0,"coins":)" + std::to_string(coins) +
                      R"(,"tickets":7,"add_coins":0,"add_tickets":0})",
                  jsonText(m.json()));
        // The callback refers to locals of this round, so it is removed before they go out of
        // scope.
        m_reports.onReport(nullptr);
    }
}

TEST_F(ControlTest, ItemConfigurationIsStoredAndNothingPosted) {
    // The tables live in the shared CGameCfg instance and not in the core, so a new fixture does
    // not clear them; the test resets them before and after.
    CGameCfg::instance()->reset();
    Terminal::LoadItemConfig cfg;
    auto* item = cfg.add_items();
    item->set_id(201);
    item->set_luckv(4);
    auto* hero = cfg.add_heros();
    hero->set_id(101);
    m_control.dispatch(frameOf(cmd::kLoadItemConfig, 0, body(cfg)));
    CGameCfg::ItemCfg got;
    ASSERT_TRUE(CGameCfg::instance()->findItem(201, &got));
    EXPECT_EQ(4, got.luckv());
    CGameCfg::HeroCfg heroGot;
    EXPECT_TRUE(CGameCfg::instance()->findHero(101, &heroGot));
    EXPECT_EQ(0u, totalQueued());
    CGameCfg::instance()->reset();
}

TEST_F(ControlTest, UnparseableBodiesAreLoggedAndPostNothing) {
    // Gives the core a known role, id 42 with 500 coins, so the checks at the end can show that no
    // broken body changed it.
    m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(42)));
    drainAll();
    const auto reportsBefore = m_reports.all().size();
    setScene(kQidWorld);
    // A tag with no value, an unknown wire type, a length running past the end.
    const std::string bad[] = {std::string("\x08", 1), std::string("\x0f", 1),
                               std::string("\x0a\x09short", 7)};
    // Counts the commands really tried; without the check after the loop the test would also pass
    // if every handler were skipped.
    int parsed = 0;
    for (const auto& h : m_control.handlers()) {
        const cmd::Info* info = cmd::find(h.cmd);
        ASSERT_NE(nullptr, info);
        if (!info->answer) continue;   // a local trigger carries no body to parse
        if (!*info->answer) continue;  // nor does an empty push
        ++parsed;
        for (const auto& b : bad) {
            m_log.clear();
            m_control.dispatch(frameOf(h.cmd, 0, b));
            EXPECT_TRUE(m_log.contains(std::string(info->answer) + " parse fail")) << h.cmd << "\n"
                                                                                   << m_log.text();
            // Every bad body must end in the log alone. The queues were drained before the loop,
            // so a single posted message shows up here, whichever scene it was meant for.
            EXPECT_EQ(0u, totalQueued()) << h.cmd;
        }
    }
    EXPECT_GT(parsed, 0);
    EXPECT_EQ(42u, m_control.role().roleid());
    EXPECT_EQ(500, m_control.role().coins());
    EXPECT_EQ(reportsBefore, m_reports.all().size());
}

TEST_F(ControlTest, EveryHandlerLogsTheTypeItParsed) {
    int parsed = 0;
    for (const auto& h : m_control.handlers()) {
        const cmd::Info* info = cmd::find(h.cmd);
        ASSERT_NE(nullptr, info);
        if (!info->answer) continue;  // a local trigger carries no body to parse
        // Commands with an empty answer name stay in, unlike in the test above, because an empty
        // body is just what they carry.
        ++parsed;
        m_log.clear();
        m_control.dispatch(frameOf(h.cmd, 0, ""));  // an empty body is a valid message
        EXPECT_TRUE(m_log.contains(std::string(info->answer) + "\n")) << h.cmd;
        EXPECT_FALSE(m_log.contains("parse fail")) << h.cmd;
        drainAll();
    }
    EXPECT_GT(parsed, 0);
}

TEST_F(ControlTest, ErrorResultsArePostedWithTheirCode) {
    // The answer to kQueryRole is posted only while the lobby or the room is current, so the lobby
    // has to be set before that case.
    setScene(kQidWorld);
    struct Case {
        uint16_t cmd;
        std::string data;
        SCENE_MSG_QID queue;
    } cases[] = {
        {cmd::kLogin, loginBody(42), kQidLaunch},
        {cmd::kNewRole, body(Terminal::NewRoleRes()), kQidCreateRole},
        {cmd::kSignIn, body(Terminal::SignInRes()), kQidWorld},
        {cmd::kQueryRole, body(Terminal::QueryRoleRes()), kQidWorld},
    };
    for (const Case& c : cases) {
        m_control.dispatch(frameOf(c.cmd, 1002, c.data));
        ASSERT_EQ(1u, m_control.queuedCount(c.queue)) << c.cmd;
        // Exactly one message in all: a refused sign-in must not bring the base-data message that
        // a successful one posts first.
        EXPECT_EQ(1u, totalQueued()) << c.cmd;
        CUIMsg m = m_control.checkSceneMsg(c.queue);
        ASSERT_TRUE(m);
        EXPECT_EQ(c.cmd, jsonInt(m.json(), "cmd"));
        EXPECT_EQ(1002, jsonInt(m.json(), "err"));
        // The poll above made c.queue the current scene, so the lobby is set again for the cases
        // that follow. After a lobby case it is current already.
        if (c.queue != kQidWorld) setScene(kQidWorld);
    }
}

TEST_F(ControlTest, LaunchInfoIsCopiedOut) {
    EXPECT_EQ(nullptr, m_control.launchInfo());
    m_control.setLaunchInfo(CUIMsg::parse(R"({"host":"127.0.0.1","port":7001})"));
    CUIMsg a = m_control.launchInfo();
    ASSERT_TRUE(a);
    a.setInt("extra", 1);  // a copy: the kept one is unchanged
    EXPECT_EQ(R"({"host":"127.0.0.1","port":7001})", jsonText(m_control.launchInfo().json()));
}

// The message thread runs handlers while the main thread polls and reads; clean under tsan.
TEST_F(ControlTest, HandlersAndScenesRunOnTwoThreads) {
    std::atomic<bool> done{false};
    std::thread messages([&] {
        for (int i = 0; i < 400; ++i) {
            // i % 7 runs through the ids 0 to 6, so the logins take both the path with a host
            // report and, for id 0, the one without.
            m_control.dispatch(frameOf(cmd::kLogin, 0, loginBody(static_cast<uint32_t>(i % 7))));
            Terminal::QueryRoleRes q;
            *q.mutable_role() = roleData(static_cast<uint32_t>(1000 + i % 5));
            m_control.dispatch(frameOf(cmd::kQueryRole, 0, body(q)));
            Terminal::UpdateBaseData u;
            // Each login puts the level back to 3, so from i = 4 on every update raises it again.
            u.set_level(i);
            u.set_coins(i);
            m_control.dispatch(frameOf(cmd::kUpdateBaseData, 0, body(u)));
            m_control.pushHornMsg(static_cast<unsigned>(i), 0, "n", "c");
        }
        done = true;
    });
    std::size_t taken = 0;
    // The flag is read before the queues: once it is true nothing more is pushed, so an empty
    // count is final. Stopping on the flag alone could leave the last messages uncounted. The
    // polls below must cover every queue the handlers post to here, or the loop would not end.
    while (!done || totalQueued() > 0) {
        for (SCENE_MSG_QID q : {kQidLaunch, kQidWorld, kQidRoom})
            if (CUIMsg m = m_control.checkSceneMsg(q)) ++taken;
        // Horn messages are taken only to run against the pushes; they are not counted, and the
        // loop does not wait for them.
        m_control.checkHornMsg();
        // role() gives access to the object the handlers keep changing, so the friend list is read
        // from a copy.
        const CRole copy(m_control.role());
        (void)copy.friends();
        // 1001 is one of the ids 1000 to 1004 that the other thread keeps storing. The null output
        // asks only whether the role is there.
        m_control.queriedRole(1001, nullptr);
        (void)m_control.loginSession();
    }
    messages.join();
    // 400 logins and 400 updates post one message each, which makes 800. Query answers come on top
    // only when the lobby or the room was the last scene polled, so the total varies and only the
    // lower limit is checked.
    EXPECT_GE(taken, 400u * 2);
}

}  // namespace
