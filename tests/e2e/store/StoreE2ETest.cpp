// The store's dialogs in the lobby against the real stand-in server on loopback: buying with
// coins and tickets, putting on, a refused purchase, and a recharge through the web endpoint
// whose callback credits its tickets once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/platform/JavaBridge.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "gate/CGate.h"
#include "json/Json.h"
#include "launch/CLoginText.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"
#include "net/CClient.h"
#include "store/COrderRequest.h"
#include "store/MallDlg.h"
#include "store/MyBagDlg.h"
#include "store/MyHeroDlg.h"
#include "store/RechargeDlg.h"
#include "store/ShowHero.h"
#include "support/HeadlessClient.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace {

// Plays the store's dialogs headlessly by tapping nodes, then checks each result twice: in the
// client's widgets and role, and in the record the server's store keeps. SetUp starts the server
// before the client, because the client's configuration needs the server's web port. A test calls
// enterLobby first, since open and buyInMall work on the m_world it sets. Answers arrive over the
// network, so tests wait for them with frameUntil before they read the store through stored.
// Payment requests to the host end up in m_pays instead of a payment screen.
class StoreE2E : public ServerFixture {
  protected:
    // The server reads this build's origin file, the client signs with what the build compiled
    // from it. One role has tickets to spend, as a paid order leaves it.
    void tune(tolvsrv::CServerConfig& c) override {
        c.originText.clear();
        // One folder per test: ctest runs the tests of this program side by side.
        c.fixture = (testDir() / "fixture.json").string();
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and can be read in full afterwards.
        std::ofstream(c.fixture) << R"({"accounts": [{"usr": "rich", "pw": "pw", "area": 1,
            "role": {"nickname": "Richard", "sex": 2, "coins": 1000, "tickets": 200}}]})";
    }

    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        // Reconnections of earlier tests' links give up sooner.
        CClient::Settings settings;
        settings.retryPause = std::chrono::milliseconds(100);
        CClient::instance().setSettings(settings);
        ASSERT_NO_FATAL_FAILURE(HeadlessClient::open("store_e2e"));
        // This test's sys.json, naming this server's web port, in front of the built resources.
        const fs::path dir = testDir();
        // Needs the running server for its port, and must be complete before loadJsonCfg below
        // looks for it.
        std::ofstream(dir / "sys.json") << "{\"domain\":\"http://127.0.0.1:" << server->httpPort()
                                        << "\",\"channel\":\"100\",\"version\":\"1\"}";
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot("");
        files->setSearchPaths({dir.string(), TOLV_RES_DIR});
        // The configuration is a process-wide singleton, so it is reset before loading; otherwise
        // a test run earlier in the same process could leave its own server's port in it.
        CGameCfg::instance()->reset();
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        CGameCfg::instance()->init();
        MyHeroDlg::resetLastHeroid();
        // The handler captures this fixture, which is why TearDown removes it. An argument that is
        // not a string is kept as an empty entry, so the call still counts in pays().
        engine::JavaBridge::setHandler(CGameControl::kHostClass, "cppPay", "(Ljava/lang/String;)V",
                                       [this](const engine::JavaBridge::Args& a) {
                                           std::lock_guard<std::mutex> lock(m_mutex);
                                           const auto* s = std::get_if<std::string>(&a.at(0));
                                           m_pays.push_back(s ? *s : "");
                                       });
    }
    void TearDown() override {
        engine::JavaBridge::removeHandler(CGameControl::kHostClass, "cppPay",
                                          "(Ljava/lang/String;)V");
        // Takes lobby messages out until none is left. CGameControl outlives the fixture, so a
        // late answer would otherwise reach the next test in this process.
        while (CGameControl::instance()->checkSceneMsg(kQidWorld)) {
        }
        // m_gate is 0 here when no login took place or when the test closed the link itself.
        HeadlessClient::close(m_gate);
        ServerFixture::TearDown();
    }

    // Named after the running test, for example
    // store_e2e_ARechargeOrderIsPaidOnceWhateverTheCallbacks. Both tune and SetUp call it;
    // creating a directory that already exists is no error.
    static fs::path testDir() {
        const fs::path dir =
            fs::path(::testing::TempDir()) /
            ("store_e2e_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
        return dir;
    }

    // Logs in on the process's client, making the role when the account has none, and opens
    // the lobby.
    World* enterLobby(const std::string& usr, const std::string& nickname) {
        CUIMsg login = HeadlessClient::logIn(server->gatePort(), usr, "pw", &m_gate);
        // A reply without an err field reads as -1 and so counts as a failure. The caller gets
        // null and has to assert on it.
        if (!login || login.getInt("err", -1) != 0) return nullptr;
        // Role id 0 means the account has no role yet. For an account that has one, such as
        // "rich", the nickname argument is ignored.
        if (login.getInt("roleid") == 0) {
            CGameControl::instance()->sendNewRoleAsk(2, nickname);
            CUIMsg made = HeadlessClient::awaitMsg(kQidCreateRole);
            if (!made || made.getInt("err", -1) != 0) return nullptr;
        }
        return m_world = HeadlessClient::openLobby(m_driver);
    }

    // Looks for the button in the scrolling items of the bottom bar, then in the bar itself, then
    // in the lobby, so callers need not know where it sits. The result is null when the dialog is
    // absent after one step or is of another type than Dlg.
    template <class Dlg>
    Dlg* open(const char* button, const char* child) {
        engine::Node* bar = m_world->child(World::kBottomBar);
        auto* items = dynamic_cast<engine::ui::ListView*>(bar->child(World::kBottomItems));
        engine::Node* b = items->item(button);
        if (!b) b = bar->child(button);
        if (!b) b = m_world->child(button);
        m_driver.tapNode(b);
        m_driver.step(1);
        return dynamic_cast<Dlg*>(m_world->child(child));
    }
    void tap(engine::Node* n) {
        // A fatal assertion leaves only this helper; the calling test runs on unless it wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(nullptr, n);
        m_driver.tapNode(n);
        m_driver.step(1);
    }
    // Looks at the scene's direct children only, so dialogs nested in the lobby are not counted.
    // The pointers are good only while the dialogs stay open: ask again after a tap.
    std::vector<TipDlg*> tipDialogs() const {
        std::vector<TipDlg*> out;
        for (engine::Node* c : m_driver.scene()->children())
            if (auto* d = dynamic_cast<TipDlg*>(c)) out.push_back(d);
        return out;
    }
    // Opens the mall, waits for the server's list and presses buy on one card after its
    // confirmation.
    void buyInMall(int itemid, const char* currency) {
        // The mall is left open and the server's answer is not awaited; both are up to the caller.
        MallDlg* mall = open<MallDlg>(World::kMall, World::kMall);
        ASSERT_NE(nullptr, mall);
        engine::ui::ListView* list = mall->list(MallDlg::tabOf(itemid));
        const std::string name = "CARD_" + std::to_string(itemid);
        ASSERT_TRUE(frameUntil([&] { return list->item(name) != nullptr; }));
        tap(mall->tab(MallDlg::tabOf(itemid)));
        tap(list->item(name)->child(currency));
        ASSERT_EQ(1u, tipDialogs().size());
        tap(tipDialogs()[0]->child("BG")->child("BTN_OK"));
        // With the confirmation gone, a tip dialog that shows up later can only come from
        // something after the purchase was sent. The refused purchase relies on this.
        EXPECT_TRUE(tipDialogs().empty());
    }
    // The role as the server's store keeps it.
    tolvsrv::RoleRecord stored(uint32_t roleid) {
        // Filled by reference inside runSync, which runs the lookup on the server's side. An
        // unknown role id yields a default record, not a failure.
        tolvsrv::RoleRecord r;
        server->runSync([&] {
            if (auto got = server->context().store.roleById(roleid)) r = *got;
        });
        return r;
    }
    std::vector<std::string> pays() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pays;
    }
    static uint32_t roleid() { return CGameControl::instance()->role().roleid(); }
    // An entry whose count has dropped to zero does not count as owned.
    static bool bagHas(const tolvsrv::RoleRecord& r, int itemid) {
        for (const auto& e : r.bag)
            if (e.first == itemid && e.second > 0) return true;
        return false;
    }

    engine::TestDriver m_driver;
    World* m_world = nullptr;
    int m_gate = 0;
    std::mutex m_mutex;
    std::vector<std::string> m_pays;
};

}  // namespace

TEST_F(StoreE2E, ADieBoughtWithCoinsIsPutOnAndDealtInTheNextGame) {
    World* w = enterLobby("dicer_usr", "Dicer");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ("1000", w->coinsText()->string());
    ASSERT_NO_FATAL_FAILURE(buyInMall(202, MallDlg::kCoin));
    // Die 202 costs 800 coins: 1000 - 800 = 200.
    ASSERT_TRUE(frameUntil([&] { return w->coinsText()->string() == "200"; }))
        << w->coinsText()->string();
    EXPECT_TRUE(CGameControl::instance()->role().hasBagItem(202));
    w->child(World::kMall)->removeFromParent();

    MyBagDlg* bag = open<MyBagDlg>("BAG", World::kBagDlg);
    ASSERT_NE(nullptr, bag);
    ASSERT_NE(nullptr, bag->row(202));
    tap(bag->row(202)->child(MyBagDlg::kButton));
    ASSERT_TRUE(frameUntil([&] { return bag->slot(2)->frameName() == "item_202.png"; }));
    // The die now worn cannot be put on again, while die 201, which a new role starts with,
    // becomes selectable.
    EXPECT_FALSE(
        dynamic_cast<engine::ui::Widget*>(bag->row(202)->child(MyBagDlg::kButton))->enabled());
    EXPECT_TRUE(
        dynamic_cast<engine::ui::Widget*>(bag->row(201)->child(MyBagDlg::kButton))->enabled());
    const uint32_t me = roleid();
    EXPECT_EQ(202, stored(me).onDice);

    // The next game deals the die's cards (28 and 1 in the item table) into the seat's store.
    CClient::instance().closeConnect(m_gate);
    // Cleared so that TearDown does not close the same link a second time.
    m_gate = 0;
    TestClient c;
    ASSERT_TRUE(c.connect(server->gatePort()));
    ASSERT_EQ(err::kOk, login(c, "dicer_usr").err);
    uint32_t room = 0;
    server->runSync([&] { room = server->gate().startTestGame({me}, 2, 1, "map1"); });
    ASSERT_NE(0u, room);
    auto begun = c.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    TestClient game;
    ASSERT_TRUE(joinGame(game, server->gamePort(), room, sessionOf(*begun)));
    auto first = game.expect(cmd::kRoundTurn);
    ASSERT_TRUE(first);
    std::vector<int> dealt;
    // Cards of all seats go into one list, so the comparison also fails if another seat was dealt
    // any, or if the order differs.
    const auto turn = TestClient::parse<Terminal::RoundTurn>(*first);
    for (const auto& seat : turn.init_seats())
        for (const auto& p : seat.pcards())
            dealt.push_back(p.first());
    EXPECT_EQ((std::vector<int>{28, 1}), dealt);
}

TEST_F(StoreE2E, AHeroBoughtWithTicketsIsChosenAndStandsInTheLobby) {
    World* w = enterLobby("rich", "unused");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ("200", w->ticketsText()->string());
    ASSERT_NO_FATAL_FAILURE(buyInMall(102, MallDlg::kTicket));
    // Hero 102 costs 80 tickets: 200 - 80 = 120.
    ASSERT_TRUE(frameUntil([&] { return w->ticketsText()->string() == "120"; }))
        << w->ticketsText()->string();
    w->child(World::kMall)->removeFromParent();

    MyHeroDlg* heroes = open<MyHeroDlg>("HERO", World::kHeroDlg);
    ASSERT_NE(nullptr, heroes);
    tap(heroes->heroList()->item("HERO_102"));
    auto* detail = dynamic_cast<ShowHero*>(heroes->child(MyHeroDlg::kDetail));
    ASSERT_NE(nullptr, detail);
    ASSERT_EQ(102, detail->heroid());
    ASSERT_TRUE(detail->onFightButton()->enabled());
    tap(detail->onFightButton());
    ASSERT_TRUE(frameUntil([&] {
        // Looked up afresh on each pass, since the figure may be missing or replaced while the
        // change is under way.
        auto* figure = dynamic_cast<CHero*>(w->child(World::kAvatar));
        return figure && figure->heroId() == 102;
    }));
    EXPECT_EQ(102, CGameControl::instance()->role().on_hero());
    const tolvsrv::RoleRecord r = stored(roleid());
    EXPECT_EQ(102, r.onHero);
    EXPECT_EQ(120, r.tickets);
}

TEST_F(StoreE2E, APurchaseWithTooFewCoinsShowsItsErrorAndChangesNothing) {
    World* w = enterLobby("poor_usr", "Pauper");
    ASSERT_NE(nullptr, w);
    ASSERT_NO_FATAL_FAILURE(buyInMall(203, MallDlg::kCoin));  // 5000 coins
    // The confirmation has already closed, so this waits for the dialog that carries the server's
    // refusal.
    ASSERT_TRUE(frameUntil([&] { return !tipDialogs().empty(); }));
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kNoCoins), tipDialogs()[0]->text());
    EXPECT_EQ("1000", w->coinsText()->string());
    EXPECT_FALSE(CGameControl::instance()->role().hasBagItem(203));
    const tolvsrv::RoleRecord r = stored(roleid());
    EXPECT_EQ(1000, r.coins);
    EXPECT_FALSE(bagHas(r, 203));
}

TEST_F(StoreE2E, ARechargeOrderIsPaidOnceWhateverTheCallbacks) {
    World* w = enterLobby("payer_usr", "Payer");
    ASSERT_NE(nullptr, w);
    const uint32_t me = roleid();
    RechargeDlg* dlg = open<RechargeDlg>(World::kRecharge, World::kRechargeDlg);
    ASSERT_NE(nullptr, dlg);
    ASSERT_FALSE(dlg->offerList()->items().empty());
    tap(dlg->offerList()->item("OFFER_1")->child(RechargeDlg::kBuy));
    ASSERT_TRUE(frameUntil([&] { return !pays().empty(); }));
    json::Ptr order = json::parse(pays()[0]);
    ASSERT_TRUE(order) << pays()[0];
    ASSERT_EQ(0, json::i32Or(order.get(), "err", -1)) << pays()[0];
    const int tickets = json::i32Or(order.get(), "tickets", 0);
    ASSERT_GT(tickets, 0);
    // Placing the order credits nothing; tickets come only with the payment callback.
    EXPECT_EQ(0, stored(me).tickets);

    // The host activity's payment finished: what it hands back names the order.
    const std::string paid = "{\"requestid\":\"" + json::textOr(order.get(), "requestid") +
                             "\",\"orderid\":\"" + json::textOr(order.get(), "orderid") +
                             "\",\"roleid\":" + std::to_string(me) +
                             ",\"realSaveNum\":" + std::to_string(tickets) + ",\"status\":\"ok\"}";
    // Capturing starts before the callback so that its log line cannot be missed.
    engine::LogCapture log;
    CPlatformBridge::onCppPay(paid);
    ASSERT_TRUE(frameUntil([&] { return log.contains("get balance m :1"); })) << log.text();
    ASSERT_TRUE(frameUntil([&] { return stored(me).tickets == tickets; }));
    ASSERT_TRUE(frameUntil([&] { return w->ticketsText()->string() == std::to_string(tickets); }));

    // The same text again, and one that claims more for the same order: nothing more is paid.
    log.clear();
    CPlatformBridge::onCppPay(paid);
    std::string greedy = paid;
    // The 14 characters replaced are the quoted key and its colon, so the 9 lands in front of the
    // old digits: 60 would become 960.
    greedy.replace(greedy.find("\"realSaveNum\":"), 14, "\"realSaveNum\":9");
    CPlatformBridge::onCppPay(greedy);
    ASSERT_TRUE(frameUntil([&] {
        const std::string t = log.text();
        size_t n = 0;
        for (size_t at = t.find("get balance m :"); at != std::string::npos;
             at = t.find("get balance m :", at + 1))
            ++n;
        // One balance line is due for each of the two callbacks. Waiting for both keeps the ticket
        // check below from passing merely because a callback was still under way.
        return n == 2;
    })) << log.text();
    EXPECT_EQ(tickets, stored(me).tickets);
    // The server's base data puts the header back to what it holds.
    CGameControl::instance()->sendUpdateBaseData();
    ASSERT_TRUE(frameUntil([&] { return w->ticketsText()->string() == std::to_string(tickets); }))
        << w->ticketsText()->string();
}
