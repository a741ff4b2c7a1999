// The recharge dialog: its offers and the payment each channel starts.
#include <httplib.h>

#include <atomic>

#include "StoreFixture.h"
#include "json/Json.h"
#include "net/CClient.h"
#include "store/COrderRequest.h"
#include "store/RechargeDlg.h"
#include "support/LocalHttpServer.h"

namespace {

// The tests differ mainly in the channel: useSys picks it before openRecharge, and it decides
// whether a buy button sends a web order or calls the host straight away.
class RechargeScene : public StoreScene {
  protected:
    // The button and the dialog have different names in the lobby, so both are passed. As the
    // EXPECT does not stop the test, the result may be null and has to be checked.
    RechargeDlg* openRecharge() {
        openLobby();
        RechargeDlg* dlg = open<RechargeDlg>(World::kRecharge, World::kRechargeDlg);
        EXPECT_NE(nullptr, dlg);
        return dlg;
    }
    static engine::Node* buy(RechargeDlg* dlg, int offer) {
        engine::Node* card = dlg->offerList()->item("OFFER_" + std::to_string(offer));
        return card ? card->child(RechargeDlg::kBuy) : nullptr;
    }
};

}  // namespace

TEST_F(RechargeScene, EachOfferShowsItsTicketsAndPrice) {
    RechargeDlg* dlg = openRecharge();
    ASSERT_NE(nullptr, dlg);
    ASSERT_EQ(3u, dlg->offerList()->count());
    const std::string mark = CGameCfg::instance()->nameText("currency_mark");
    const std::string ticket = CGameCfg::instance()->nameText("ticket");
    EXPECT_EQ("60" + ticket, textOf(dlg->offerList()->item(0), RechargeDlg::kTickets));
    // Prices are kept in hundredths and shown with two decimals: 600 becomes 6.00, 5 becomes 0.05
    // and 9800 becomes 98.00.
    EXPECT_EQ(mark + "6.00", textOf(buy(dlg, 1), RechargeDlg::kPrice));
    EXPECT_EQ(mark + "0.05", textOf(buy(dlg, 2), RechargeDlg::kPrice));
    EXPECT_EQ(mark + "98.00", textOf(buy(dlg, 3), RechargeDlg::kPrice));
    // Other channels buy by the offer's id.
    EXPECT_EQ(2, buy(dlg, 2)->tag());
}

TEST_F(RechargeScene, AnOrderIsSignedAndItsAnswerGoesToTheHost) {
    LocalHttpServer web;
    // The handler runs on a thread of the web server while the test reads the orders, so both
    // sides take this mutex.
    std::mutex mutex;
    std::vector<std::string> orders;
    web.routes().Post(
        COrderRequest::kPath, [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            orders.push_back(req.body);
            // The order is stored before this check, so the size is 1 for the first request, which
            // gets an order id. Later ones get an empty object and status 403.
            res.set_content(orders.size() == 1 ? "{\"err\":0,\"orderid\":\"T1\"}" : "{}",
                            "application/json");
            if (orders.size() > 1) res.status = 403;
        });
    // The server's address is written into sys.json by useSys, so the server has to be running
    // first.
    ASSERT_TRUE(web.start());
    ASSERT_NO_FATAL_FAILURE(useSys(web.url(), 100));
    recordHost();
    RechargeDlg* dlg = openRecharge();
    ASSERT_NE(nullptr, dlg);
    tap(buy(dlg, 2));
    // The answer arrives some frames after the tap, so frames are run until the host call has been
    // recorded.
    ASSERT_TRUE(frameUntil([&] { return !pays().empty(); }));
    EXPECT_EQ("{\"err\":0,\"orderid\":\"T1\"}", pays()[0]);
    std::string order;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(1u, orders.size());
        order = orders[0];
    }
    json::Ptr o = json::parse(order);
    ASSERT_TRUE(o);
    const std::string rid = json::textOr(o.get(), "requestid");
    EXPECT_EQ(100, json::i32Or(o.get(), "cid", 0));
    EXPECT_EQ(2, json::i32Or(o.get(), "itemid", 0));
    EXPECT_EQ(4711, json::i32Or(o.get(), "roleid", 0));
    // rfind with position 0 tests for a prefix: the request id starts with role 4711 padded to ten
    // digits.
    EXPECT_EQ(0u, rid.rfind("0000004711", 0));
    // The signed text is joined without separators: channel 100, offer 2, the request id, role
    // 4711 and the origin text. The leading "1002" is therefore two values, not one number.
    EXPECT_EQ(CClient::makeSHA256("1002" + rid + "4711" + COrderRequest::originText(), false),
              json::textOr(o.get(), "sign"));

    // A refused order reaches the host not at all.
    tap(buy(dlg, 1));
    ASSERT_TRUE(frameUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return orders.size() == 2;
    }));
    // The wait above ends when the server has the order, not when the client has its answer. These
    // frames leave time for a wrong host call to show.
    driver().step(5);
    EXPECT_EQ(1u, pays().size());
}

TEST_F(RechargeScene, TheTencentChannelPaysThroughTheHostAlone) {
    LocalHttpServer web;
    std::atomic<int> requests{0};
    web.routes().Post(COrderRequest::kPath,
                      [&](const httplib::Request&, httplib::Response&) { ++requests; });
    ASSERT_TRUE(web.start());
    ASSERT_NO_FATAL_FAILURE(useSys(web.url(), RechargeDlg::kTencentChannel));
    recordHost();
    RechargeDlg* dlg = openRecharge();
    ASSERT_NE(nullptr, dlg);
    engine::Node* b = buy(dlg, 3);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(980, b->tag());  // the tickets on this channel
    tap(b);
    // No waiting is needed on this channel: the host has been called by the time tap() returns.
    ASSERT_EQ(1u, pays().size());
    // The area is the 2 set in StoreScene::SetUp, and both values travel as strings.
    EXPECT_EQ("{\"saveValue\":\"980\",\"area\":\"2\"}", pays()[0]);
    driver().step(5);
    EXPECT_EQ(0, requests.load());
}
