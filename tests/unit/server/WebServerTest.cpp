/*
 * Runs a real CWebServer on a loopback port and talks to it over HTTP with libcurl. Behind it
 * stands a Backend on a real store file, so an order placed through /tolv_xpay and paid through
 * /tolv_xpay_callback ends as tickets on a role, which the tests read back directly. The fixture
 * builds a new backend and server for each test, and startWeb can do so again on the same file to
 * act as a restart. Requests block the test thread while the server calls the backend from
 * elsewhere, hence the backend's mutex.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CDigest.h"
#include "json/Json.h"
#include "store/CStore.h"
#include "web/CWebServer.h"

using namespace tolvsrv;

namespace {

// A status of 0 means the transfer itself failed and no HTTP answer was read.
struct Reply {
    long status = 0;
    std::string body;
};

// libcurl may call this several times per answer, so it appends; returning anything but the full
// byte count would abort the transfer.
size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// A null `post` makes a GET; otherwise its text is sent as a JSON POST, even when it is empty.
Reply request(uint16_t port, const std::string& path, const std::string* post) {
    Reply r;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    // libcurl does not copy the header list, so it has to live until the transfer is over; the
    // unique_ptr frees it on return.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    if (post) {
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post->c_str());
        // The explicit size keeps libcurl from measuring the body with strlen. The body is not
        // copied either, so the caller's string must outlast the transfer.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(post->size()));
    }
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &r.status);
    }
    return r;
}

Reply post(uint16_t port, const std::string& path, const std::string& body) {
    return request(port, path, &body);
}

// These ids hold because Backend creates Ann before Bob in an otherwise empty file.
constexpr uint32_t kAnn = CStore::kFirstRoleId;
constexpr uint32_t kBob = CStore::kFirstRoleId + 1;

// The rest of the server as the web side sees it, on a real store: two roles, and a credit
// that adds to the role's tickets through the store the way the gateway does.
class Backend : public IWebBackend {
  public:
    explicit Backend(const std::string& path) {
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(m_store.open(path));
        for (const char* nick : {"Ann", "Bob"}) {
            auto acc = m_store.createAccount(nick, "x");
            if (!acc) continue;  // a reopened file has them
            RoleRecord r;
            r.account = acc->id;
            r.area = 1;
            r.nickname = nick;
            EXPECT_TRUE(m_store.createRole(r));
        }
    }
    // A bot has a row in the store but does not count as a role that can buy.
    bool roleExists(uint32_t roleid) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto r = m_store.roleById(roleid);
        return r && !r->bot;
    }
    CStore::OrderPlaced placeOrder(OrderRecord& order) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_store.placeOrder(order);
    }
    std::optional<OrderRecord> payOrder(const std::string& orderid, const std::string& requestid,
                                        uint32_t roleid) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The credit runs inside the store's payOrder with m_mutex held. It has to use m_store
        // directly: calling tickets() or another locking method from here would deadlock, as the
        // mutex is not recursive.
        return m_store.payOrder(orderid, requestid, roleid, [&](const OrderRecord& o) {
            auto r = m_store.roleById(o.roleid);
            if (!r) return false;
            r->tickets += o.tickets;
            // The save comes first on purpose: with failCredit set the tickets are already written
            // when the credit reports failure, so a test can see whether that write is undone.
            return m_store.saveRole(*r) && !failCredit;
        });
    }
    int tickets(uint32_t roleid) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto r = m_store.roleById(roleid);
        // -1 tells a missing role from one with no tickets.
        return r ? r->tickets : -1;
    }
    size_t orders() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_store.orderCount();
    }

    bool failCredit = false;  // the credit runs, then reports failure

  private:
    std::mutex m_mutex;
    CStore m_store;
};

// Deletes the old file along with its -wal and -shm companions, so call it once per test: a second
// call with the same name would wipe the data.
std::string dbPath(const char* name) {
    std::string path = ::testing::TempDir() + "tolv_web_" + name + ".db";
    for (const char* tail : {"", "-wal", "-shm"})
        std::remove((path + tail).c_str());
    return path;
}

// Builds a signed order body. The signature is the SHA-256 of the values joined without separators
// and followed by the origin text: cid 100, item 1, request "R", role 10001 and "origin-secret"
// hash as "1001R10001origin-secret". The origin text itself is not in the body. The role is a long
// so that a test can pass a number too big for a role id.
std::string order(long cid, long item, const std::string& requestid, long role,
                  const std::string& origin) {
    std::string sign = CDigest::sha256Hex(std::to_string(cid) + std::to_string(item) + requestid +
                                          std::to_string(role) + origin);
    return "{\"cid\":" + std::to_string(cid) + ",\"itemid\":" + std::to_string(item) +
           ",\"requestid\":\"" + requestid + "\",\"roleid\":" + std::to_string(role) +
           ",\"sign\":\"" + sign + "\"}";
}

// realSaveNum is an absurd amount on purpose: a credit that trusted it would show up in the ticket
// counts.
std::string callback(const std::string& orderid, const std::string& requestid, uint32_t role) {
    return "{\"orderid\":\"" + orderid + "\",\"requestid\":\"" + requestid +
           "\",\"roleid\":" + std::to_string(role) + ",\"realSaveNum\":999999}";
}

class WebServerTest : public ::testing::Test {
  protected:
    // The file is named after the running test, so tests do not share data.
    void SetUp() override { startWeb(dbPath(testName().c_str())); }

    static std::string testName() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    void startWeb(const std::string& path) {
        // The server goes first because it was built on a reference to the backend that the next
        // line replaces.
        web.reset();
        backend = std::make_unique<Backend>(path);
        config.originText = "origin-secret";
        config.gatePort = 9123;
        web = std::make_unique<CWebServer>(config, *backend);
        // Port 0 lets the system pick a free one, so the number has to be read back after each
        // start.
        ASSERT_TRUE(web->start(0));
        port = web->port();
    }

    // Places an order and returns its id ("" when refused).
    std::string place(long item, const std::string& requestid, uint32_t role) {
        Reply r = post(port, "/tolv_xpay", order(100, item, requestid, role, "origin-secret"));
        // EXPECT lets the function go on and return the empty id, which callers check for.
        EXPECT_EQ(r.status, 200) << r.body;
        json::Ptr j = json::parse(r.body);
        EXPECT_EQ(json::u32(j.get(), "roleid"), role) << r.body;
        return json::textOr(j.get(), "orderid");
    }

    // Members are destroyed in reverse order, so the server is gone before the backend it refers
    // to. Keep `web` below `backend`.
    CServerConfig config;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<CWebServer> web;
    uint16_t port = 0;
};

}  // namespace

TEST_F(WebServerTest, EntryAnswerCarriesGatewayAreasAndVersion) {
    Reply r = post(port, "/tolv_entry", R"({"cmd":10001,"cid":100})");
    ASSERT_EQ(r.status, 200);
    json::Ptr j = json::parse(r.body);
    ASSERT_TRUE(j) << r.body;
    EXPECT_EQ(json::text(j.get(), "host"), "127.0.0.1");
    // This is the gateway's port from the config, not the port the web server listens on.
    EXPECT_EQ(json::u32(j.get(), "port"), 9123u);
    const cJSON* areas = json::array(j.get(), "areas");
    ASSERT_EQ(json::size(areas), 2);
    EXPECT_EQ(json::i32(areas->child, "state"), 1);
    EXPECT_FALSE(json::has(j.get(), "maintain")) << "only when configured";
    const cJSON* cinfo = json::object(j.get(), "cinfo");
    ASSERT_TRUE(cinfo);
    EXPECT_EQ(json::i32(json::object(cinfo, "maintain"), "force"), 0);
    const cJSON* version = json::object(cinfo, "version");
    EXPECT_EQ(json::i32(version, "code"), config.versionCode);
    std::string sig = json::textOr(version, "sig");
    std::string apk = json::textOr(version, "apk");
    EXPECT_EQ(sig.size(), 32u);
    // the installer it names is served, and its digest is the sig
    std::string prefix = "http://127.0.0.1:" + std::to_string(port);
    // The link must point back at this very server; cutting the prefix off leaves the path that is
    // fetched next.
    ASSERT_EQ(apk.rfind(prefix, 0), 0u) << apk;
    Reply file = request(port, apk.substr(prefix.size()), nullptr);
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(CDigest::md5Hex(file.body), sig);
    EXPECT_EQ(request(port, "/apk/other.apk", nullptr).status, 404);
}

TEST_F(WebServerTest, EntryVariantsForTests) {
    web->setMaintain(1, "Down for repairs", "Lobby notice");
    Reply r = post(port, "/tolv_entry", R"({"cmd":10001,"cid":101})");
    EXPECT_NE(r.body.find("\"force\":1"), std::string::npos);
    EXPECT_NE(r.body.find("Lobby notice"), std::string::npos);
    // An override replaces the whole answer, status and body, and the next one replaces it in
    // turn.
    web->setEntryOverride(503, "");
    EXPECT_EQ(post(port, "/tolv_entry", "{}").status, 503);
    web->setEntryOverride(200, "<html>not json</html>");
    EXPECT_EQ(post(port, "/tolv_entry", "{}").body, "<html>not json</html>");
}

TEST_F(WebServerTest, PaymentOrderChecksSignItemRoleAndRepeats) {
    struct Case {
        std::string body;
        long status;
    };
    // 31 digits; the cases add one more to make 32, and the same last digit means the same request
    // id.
    const std::string rid = "0000010001170000000000010002000";
    // The order of the rows matters: the second is a repeat only because the first was accepted.
    // 4294967296 is 2^32, one more than a 32-bit role id can hold, and its signature is right, so
    // the 400 is for the number itself.
    std::vector<Case> cases = {
        {order(100, 1, rid + "1", kAnn, "origin-secret"), 200},
        {order(100, 1, rid + "1", kAnn, "origin-secret"), 409},  // same request id again
        {order(100, 1, rid + "2", kAnn, "wrong-origin"), 403},
        {order(100, 1, rid + "2", kAnn, ""), 403},
        {order(100, 77, rid + "3", kAnn, "origin-secret"), 400},       // unknown offer
        {order(100, 1, rid + "4", 424242, "origin-secret"), 404},      // unknown role
        {order(100, 1, rid + "5", 4294967296, "origin-secret"), 400},  // not a role id
        {"this is not json", 400},
    };
    for (const Case& c : cases) {
        Reply r = post(port, "/tolv_xpay", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
    }
    // Only the first row left an order behind.
    EXPECT_EQ(backend->orders(), 1u);
}

TEST_F(WebServerTest, CallbackCreditsOnlyTheOrderItNamesWholeAndOnce) {
    const std::string ridAnn = "00000100011700000000000100020009";
    const std::string ridBob = "00000100021700000000000100020009";
    // Offer 2 is worth 300 tickets and offer 1 is worth 60, so the amounts below show whose order
    // was paid.
    std::string ann = place(2, ridAnn, kAnn);
    std::string bob = place(1, ridBob, kBob);
    ASSERT_FALSE(ann.empty());
    ASSERT_NE(ann, bob);

    // Each names a real order but gets one of the three wrong, or leaves one out.
    for (const std::string& cb :
         {callback(ann, ridAnn, kBob), callback(ann, ridBob, kAnn), callback(bob, ridAnn, kAnn),
          std::string("{\"requestid\":\"" + ridAnn + "\",\"roleid\":10001}"),
          std::string("{\"orderid\":\"" + ann + "\",\"roleid\":10001}"),
          std::string("{\"orderid\":\"" + ann + "\",\"requestid\":\"" + ridAnn + "\"}"),
          std::string("garbage")}) {
        // A refusal is told in the body, so that is what gets compared.
        EXPECT_EQ(post(port, "/tolv_xpay_callback", cb).body, "{\"err\":1}") << cb;
    }
    EXPECT_EQ(backend->tickets(kAnn), 0);
    EXPECT_EQ(backend->tickets(kBob), 0);

    // the relayed text claims a huge amount: only the order's own tickets count
    EXPECT_EQ(post(port, "/tolv_xpay_callback", callback(ann, ridAnn, kAnn)).body, "{\"err\":0}");
    EXPECT_EQ(backend->tickets(kAnn), 300);
    EXPECT_EQ(post(port, "/tolv_xpay_callback", callback(ann, ridAnn, kAnn)).body, "{\"err\":1}")
        << "a second callback for a paid order";
    // a role id relayed as digits is the same role
    EXPECT_EQ(
        post(port, "/tolv_xpay_callback",
             "{\"orderid\":\"" + bob + "\",\"requestid\":\"" + ridBob + "\",\"roleid\":\"10002\"}")
            .body,
        "{\"err\":0}");
    // Unchanged by both the repeated callback and Bob's payment.
    EXPECT_EQ(backend->tickets(kAnn), 300);
    EXPECT_EQ(backend->tickets(kBob), 60);
}

TEST_F(WebServerTest, CallbacksThatArriveTogetherPayAnOrderOnce) {
    const std::string rid = "00000100011700000000000100020008";
    // Besides placing the order, this runs the first libcurl call on the main thread, so its
    // global setup is done before the threads start.
    std::string id = place(2, rid, kAnn);
    std::atomic<int> paid{0};
    std::vector<std::thread> payers;
    for (int i = 0; i < 8; ++i) {
        // The threads use id, rid and paid by reference and must all be joined before the test
        // returns.
        payers.emplace_back([&] {
            if (post(port, "/tolv_xpay_callback", callback(id, rid, kAnn)).body == "{\"err\":0}")
                ++paid;
        });
    }
    for (std::thread& t : payers)
        t.join();
    // One of the eight sees success and the others are told the order is taken; the ticket count
    // then confirms a single credit.
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(backend->tickets(kAnn), 300);
}

TEST_F(WebServerTest, AFailedCreditLeavesTheOrderUnpaidAndTheRoleAsItWas) {
    const std::string rid = "00000100011700000000000100020007";
    std::string id = place(3, rid, kAnn);
    backend->failCredit = true;
    // The order, request and role all match, so the refusal comes from the credit alone.
    EXPECT_EQ(post(port, "/tolv_xpay_callback", callback(id, rid, kAnn)).body, "{\"err\":1}");
    EXPECT_EQ(backend->tickets(kAnn), 0) << "the role's save is undone with the order";
    backend->failCredit = false;
    // The very same callback now succeeds: the failed try did not use the order up. Offer 3 is
    // worth 980 tickets.
    EXPECT_EQ(post(port, "/tolv_xpay_callback", callback(id, rid, kAnn)).body, "{\"err\":0}");
    EXPECT_EQ(backend->tickets(kAnn), 980);
}

TEST_F(WebServerTest, OrdersOutliveARestartAndTheirIdsAreNotGivenAgain) {
    // Called once and kept, because asking for the path again would delete the file between the
    // two starts.
    std::string path = dbPath("restart");
    startWeb(path);
    const std::string ridA = "00000100011700000000000100020001";
    const std::string ridB = "00000100021700000000000100020002";
    std::string first = place(1, ridA, kAnn);
    // Ann and Bob are already in the file, so the Backend constructor skips them and their role
    // ids stay the same.
    startWeb(path);  // the same data, a new process's worth of state
    std::string second = place(1, ridB, kBob);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(post(port, "/tolv_xpay", order(100, 1, ridA, kAnn, "origin-secret")).status, 409)
        << "a request id is taken once, across restarts too";
    // the old order's callback pays the old order's role, not the new order's
    EXPECT_EQ(post(port, "/tolv_xpay_callback", callback(first, ridA, kBob)).body, "{\"err\":1}");
    EXPECT_EQ(post(port, "/tolv_xpay_callback", callback(first, ridA, kAnn)).body, "{\"err\":0}");
    // Bob's own order has had no callback, so he still has nothing.
    EXPECT_EQ(backend->tickets(kAnn), 60);
    EXPECT_EQ(backend->tickets(kBob), 0);
}

TEST_F(WebServerTest, WithoutAnOriginTextOrdersAreRefused) {
    // The origin text is handed over at construction, so the server is rebuilt; the backend stays.
    // The fixture's `port` still holds the old number, which is why web->port() is used below.
    web.reset();
    config.originText = "";
    web = std::make_unique<CWebServer>(config, *backend);
    ASSERT_TRUE(web->start(0));
    // signed with the empty text, as anyone could
    Reply r = post(web->port(), "/tolv_xpay",
                   order(100, 1, "00000100011700000000000100020003", kAnn, ""));
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "{\"err\":503}");
    // The refusal comes before the store is asked to place anything.
    EXPECT_EQ(backend->orders(), 0u);
    EXPECT_EQ(post(web->port(), "/tolv_entry", "{}").status, 200) << "the entry still answers";
}

TEST_F(WebServerTest, ABodyOverTheCapIs413) {
    // Braces around spaces are valid JSON at any length, so the size alone decides. kMaxBody
    // itself is still accepted; one byte more is not.
    std::string big(CWebServer::kMaxBody + 1, ' ');
    big[0] = '{';
    big.back() = '}';
    EXPECT_EQ(post(port, "/tolv_entry", big).status, 413);
    std::string fits(CWebServer::kMaxBody, ' ');
    fits[0] = '{';
    fits.back() = '}';
    EXPECT_EQ(post(port, "/tolv_entry", fits).status, 200);
}

TEST_F(WebServerTest, AvatarsArePngsForKnownRoles) {
    Reply r = request(port, "/avatar/10001.png", nullptr);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Only the ids 10001 and 10002 were given out, so this one has no role.
    EXPECT_EQ(request(port, "/avatar/10003.png", nullptr).status, 404);
}
