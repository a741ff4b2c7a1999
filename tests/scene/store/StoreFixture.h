/*
 * Gives the store tests a lobby with a known item table, role and host side. SetUp loads the table
 * and role() supplies the player; a test that needs another channel or wants to see payments calls
 * useSys and recordHost before it opens a dialog. From there open() goes through the lobby's
 * button handler, tap() presses widgets and textOf() reads what they show. Host calls are
 * collected in m_host, and pays() and expends() hand out copies taken under its mutex. The
 * handlers point back to the fixture, so TearDown removes them.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../lobby/LobbyFixture.h"
#include "engine/platform/JavaBridge.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "store/MyHeroDlg.h"

// The lobby with the server's item tables as a login hands them over: three heroes, dice,
// domains and consumables (one die with a single card, one domain with none), three recharge
// offers. sys.json can be rewritten for a test's web address and channel.
class StoreScene : public LobbyScene {
  protected:
    // The lobby's own setup comes first, then the configuration is initialised and the item table
    // loaded on top, the same order useSys follows.
    void SetUp() override {
        LobbyScene::SetUp();
        CGameCfg::instance()->init();
        CGameCfg::instance()->loadItemCfg(itemConfig());
        // The last hero id belongs to the dialog's class and not to one dialog, so without the
        // reset it would carry over from one test to the next.
        MyHeroDlg::resetLastHeroid();
        // The payment text for the host contains this area, and the recharge test expects the 2.
        control()->role().setArea(2);
    }
    void TearDown() override {
        // Runs whether or not the test called recordHost. Name and signature must match the ones
        // registered there: cppPay takes a string, expendBalance an int.
        for (const char* m : {"cppPay", "expendBalance"})
            engine::JavaBridge::removeHandler(
                CGameControl::kHostClass, m,
                std::string(m) == "cppPay" ? "(Ljava/lang/String;)V" : "(I)V");
        LobbyScene::TearDown();
    }

    // Extends the lobby's role, so what the base sets, such as its id, stays unless it is
    // overwritten here.
    Common::RoleData role() const override {
        Common::RoleData r = LobbyScene::role();
        r.set_on_hero(101);
        r.set_on_dice(201);
        r.set_on_domain(0);
        r.add_heros(101);
        // Pairs of item id and count. Owning 202 is what makes the mall refuse a second one with a
        // tip, while 905 can be bought again although three are held. Hero 102 is left out of the
        // heroes above, so its detail cannot put it on.
        for (auto [id, n] : {std::pair{201, 1}, std::pair{202, 1}, std::pair{905, 3}}) {
            auto* p = r.add_bag_items();
            p->set_first(id);
            p->set_second(n);
        }
        return r;
    }

    // Builds a fresh table on each call, for SetUp and again for useSys after its reset. Tests
    // repeat these names, prices and values literally, so edits here need matching edits there.
    static Terminal::LoadItemConfig itemConfig() {
        Terminal::LoadItemConfig cfg;
        struct Hero {
            int id, luck, cash;
            const char* name;
        } heros[] = {{101, 3, 10, "Banker"}, {102, 5, 0, "Traveller"}, {103, 4, 5, "Guardian"}};
        for (const Hero& h : heros) {
            auto* e = cfg.add_heros();
            e->set_id(h.id);
            e->set_name(h.name);
            e->set_luckv(h.luck);
            e->set_cashpct(h.cash);
            for (int m = 1; m <= 2; ++m) {
                auto* magic = e->add_magics();
                // Ids stay distinct across heroes: hero 101 gets 10101 and 10102, hero 102 gets
                // 10201 and 10202.
                magic->set_id(h.id * 100 + m);
                magic->set_name("Magic " + std::to_string(m));
                magic->set_desc("Does a thing.");
            }
            e->add_cards(23);
            e->add_cards(1);
        }
        struct Item {
            int id, luck, cash;
            const char* name;
            // The lengths matter: three cards show that a mall card names just two, one card is
            // named without a comma, and an empty list gives an empty text.
            std::vector<int> cards;
        } items[] = {{201, 0, 0, "Wooden Dice", {23, 27}}, {202, 2, 5, "Silver Dice", {28, 1, 5}},
                     {203, 6, 10, "Golden Dice", {32}},    {301, 1, 3, "Red Flag", {}},
                     {902, 0, 0, "Rename Card", {}},       {905, 0, 0, "Lucky Charm", {}}};
        for (const Item& i : items) {
            auto* e = cfg.add_items();
            e->set_id(i.id);
            e->set_name(i.name);
            e->set_desc("About " + std::string(i.name));
            e->set_luckv(i.luck);
            e->set_cashpct(i.cash);
            for (int c : i.cards)
                e->add_cards(c);
        }
        struct Offer {
            // The price is in hundredths. The 5 of the second offer is less than one whole unit
            // and so needs a zero on both sides of the point.
            int id, tickets, price;
        } offers[] = {{1, 60, 600}, {2, 300, 5}, {3, 980, 9800}};
        for (const Offer& o : offers) {
            auto* e = cfg.add_recharges();
            e->set_id(o.id);
            e->set_tickets(o.tickets);
            e->set_price(o.price);
        }
        return cfg;
    }

    // A sys.json of this test's own in front of the generated resources.
    void useSys(const std::string& domain, int channel) {
        namespace fs = std::filesystem;
        // The directory carries the test's name, so tests do not overwrite each other's sys.json.
        const fs::path dir = fs::path(::testing::TempDir()) / ("store_sys_" + testName());
        fs::create_directories(dir);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before loadJsonCfg reads it. The channel is written as a string.
        std::ofstream(dir / "sys.json") << "{\"domain\":\"" << domain << "\",\"channel\":\""
                                        << channel << "\",\"version\":\"1\"}";
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot("");
        // The test's directory comes first, so its sys.json is found ahead of the generated one,
        // while other files still come from TOLV_RES_DIR.
        files->setSearchPaths({dir.string(), TOLV_RES_DIR});
        // The configuration was already loaded in SetUp. After the reset it is read again from the
        // new path, and the item table has to be loaded once more.
        CGameCfg::instance()->reset();
        // A failure here returns from useSys alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        CGameCfg::instance()->init();
        CGameCfg::instance()->loadItemCfg(itemConfig());
    }

    // Records the host activity's payment calls.
    struct HostCalls {
        // Guards both lists, since a handler may add to them while a test reads.
        std::mutex mutex;
        std::vector<std::string> pays;
        std::vector<int> expends;
    };
    // Must run before the payment is started. The handlers store into this fixture and hold a
    // plain pointer to it.
    void recordHost() {
        engine::JavaBridge::setHandler(CGameControl::kHostClass, "cppPay", "(Ljava/lang/String;)V",
                                       [this](const engine::JavaBridge::Args& a) {
                                           std::lock_guard<std::mutex> lock(m_host.mutex);
                                           // An argument of another type is recorded as an empty
                                           // text, so the call still counts and the comparison in
                                           // the test fails.
                                           const auto* s = std::get_if<std::string>(&a.at(0));
                                           m_host.pays.push_back(s ? *s : "");
                                       });
        engine::JavaBridge::setHandler(CGameControl::kHostClass, "expendBalance", "(I)V",
                                       [this](const engine::JavaBridge::Args& a) {
                                           std::lock_guard<std::mutex> lock(m_host.mutex);
                                           // Here -1 marks an argument that is not an int.
                                           const auto* i = std::get_if<int>(&a.at(0));
                                           m_host.expends.push_back(i ? *i : -1);
                                       });
    }
    std::vector<std::string> pays() {
        // The copy is made under the lock, so the caller can index it freely; a later host call
        // appears only in a new copy.
        std::lock_guard<std::mutex> lock(m_host.mutex);
        return m_host.pays;
    }
    std::vector<int> expends() {
        std::lock_guard<std::mutex> lock(m_host.mutex);
        return m_host.expends;
    }

    // Presses a widget as a player does: a tap on its centre.
    void tap(engine::Node* n) {
        // Ends tap() alone when the node is missing; the test is marked as failed but goes on.
        ASSERT_NE(nullptr, n);
        driver().tapNode(n);
        driver().step(1);
    }
    // Opens a lobby dialog with its button the way the player does.
    template <class Dlg>
    Dlg* open(const char* button, const char* child) {
        World* w = lobby();
        if (!w) return nullptr;
        // The button is looked for in the bottom bar's list, then in the bar itself, then directly
        // in the lobby, and the first match is used.
        engine::Node* bar = w->child(World::kBottomBar);
        engine::Node* b = nullptr;
        if (auto* items = bar ? dynamic_cast<engine::ui::ListView*>(bar->child(World::kBottomItems))
                              : nullptr)
            b = items->item(button);
        if (!b && bar) b = bar->child(button);
        if (!b) b = w->child(button);
        // Calls the lobby's handler with the button as sender, without a touch, so the button need
        // not be within reach on the screen.
        w->onClickBottomItems(dynamic_cast<engine::ui::Widget*>(b));
        driver().step(1);
        // Null when the lobby has no child of that name or when it is of another class.
        return dynamic_cast<Dlg*>(w->child(child));
    }
    static std::string textOf(engine::Node* parent, const char* name) {
        auto* t = parent ? dynamic_cast<engine::ui::Text*>(parent->child(name)) : nullptr;
        return t ? t->string() : "<none>";
    }

  private:
    // The handlers set by recordHost write here, so they have to be gone before the fixture is
    // destroyed.
    HostCalls m_host;
};
