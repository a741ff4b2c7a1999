/*
 * Tests the server's HTTP side over real connections: the entry answer, orders and their payment
 * callbacks, where the origin text comes from, the body cap and slow peers. Requests go through
 * post(), built on libcurl. A payment takes two steps in order: place() signs and posts an order,
 * then pay() posts a callback with the order id that came back. Credit is checked on the gate
 * port, in a pushed frame or a new login. restart() puts a fresh server on the same data
 * directory, which shows what outlives the server object.
 */
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "json/Json.h"
#include "support/ServerFixture.h"
#include "web/CWebServer.h"

namespace {

// libcurl delivers an answer in pieces, and returning anything but the full count would make it
// abort the transfer.
size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// `type` replaces libcurl's default form type, under which cpp-httplib caps bodies itself.
long post(uint16_t port, const std::string& path, const std::string& body, std::string* out,
          long timeoutS = 20, const char* type = nullptr) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    // Takes the answer when the caller passes no string; without a target of our own the write
    // function would have nothing to append to.
    std::string ignored;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, out ? out : &ignored);
    // libcurl keeps only the pointer, so body has to live until the transfer is done. The explicit
    // size spares it from measuring the text up to a zero byte.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutS);
    // The list is not copied by libcurl either, so it is held here until after the transfer.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        type ? curl_slist_append(nullptr, (std::string("Content-Type: ") + type).c_str()) : nullptr,
        curl_slist_free_all);
    if (headers) curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // Stays 0 when the transfer fails or times out, so a lost request cannot pass for a 200.
    long status = 0;
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    }
    return status;
}

// A request id as the client makes it: the role's ten digits, then time and random digits.
std::string requestIdOf(uint32_t role, int n) {
    // Role 7 with n 3 gives 0000000007, the fixed middle part, then 00003. Another n makes another
    // request id for the same role.
    char rid[64];
    std::snprintf(rid, sizeof rid, "%010u17000000000001000%05d", role, n);
    return rid;
}

std::string orderOf(int item, const std::string& requestid, uint32_t role,
                    const std::string& origin) {
    // The signature is the SHA-256 of cid, item, request id, role and origin text, joined in this
    // order without separators. The origin text itself is not sent. For item 2 the hashed text
    // starts with 1002: cid 100, then the 2.
    std::string sign = tolvsrv::CDigest::sha256Hex("100" + std::to_string(item) + requestid +
                                                   std::to_string(role) + origin);
    return "{\"cid\":100,\"itemid\":" + std::to_string(item) + ",\"requestid\":\"" + requestid +
           "\",\"roleid\":" + std::to_string(role) + ",\"sign\":\"" + sign + "\"}";
}

// What the payment service relays back once paid.
std::string callbackOf(const std::string& orderid, const std::string& requestid, uint32_t role) {
    // realSaveNum is 60 whatever was ordered. The order for 300 tickets below is still expected to
    // credit 300, so the amount comes from the order and not from this field.
    return "{\"orderid\":\"" + orderid + "\",\"requestid\":\"" + requestid +
           "\",\"roleid\":" + std::to_string(role) + ",\"realSaveNum\":60,\"status\":\"ok\"}";
}

class Web : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }

    // The same data folder under a fresh server, with `change` made to its configuration.
    void restart(const std::function<void(tolvsrv::CServerConfig&)>& change = {}) {
        // The assignment below builds the new server before it destroys the old one, so the old
        // one is stopped first. The change is made to the config member and so carries over to
        // later restarts in the same test. Connections to the old server do not carry over.
        server->stop();
        if (change) change(config);
        server = std::make_unique<tolvsrv::CServer>(config);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
    }

    // Places an order; its id, or "" with the status in `status`.
    std::string place(int item, const std::string& requestid, uint32_t role,
                      const std::string& origin = "origin", long* status = nullptr) {
        std::string answer;
        long got =
            post(server->httpPort(), "/tolv_xpay", orderOf(item, requestid, role, origin), &answer);
        if (status) *status = got;
        json::Ptr j = json::parse(answer);
        // Only a 200 yields an id; a refusal reads as an empty one, and status tells which refusal
        // it was.
        return got == 200 ? json::textOr(j.get(), "orderid") : "";
    }

    // HTTP 200 is expected whether or not the callback credits anything; the body tells, with err
    // 0 for credited and err 1 for refused.
    std::string pay(const std::string& orderid, const std::string& requestid, uint32_t role) {
        std::string answer;
        EXPECT_EQ(post(server->httpPort(), "/tolv_xpay_callback",
                       callbackOf(orderid, requestid, role), &answer),
                  200);
        return answer;
    }

    // Logs in anew under the user name that enter() derives from nick, so it also works after a
    // restart. A failed connection gives -1, which cannot be mistaken for an empty balance.
    int ticketsOf(const std::string& nick) {
        TestClient c;
        if (!c.connect(server->gatePort())) return -1;
        return TestClient::parse<Terminal::LoginRes>(login(c, nick + "_usr")).role().tickets();
    }
};

}  // namespace

TEST_F(Web, EntryAnswerNamesTheGatewayInUse) {
    std::string body;
    ASSERT_EQ(post(server->httpPort(), "/tolv_entry", R"({"cmd":10001,"cid":100})", &body), 200);
    EXPECT_NE(body.find("\"host\":\"127.0.0.1\""), std::string::npos);
    EXPECT_NE(body.find("\"port\":" + std::to_string(server->gatePort())), std::string::npos)
        << body;
}

TEST_F(Web, APaidOrderCreditsTheRoleAndPushesItsBaseData) {
    TestClient c;
    uint32_t me = enter(c, "Payer");
    ASSERT_NE(me, 0u);
    std::string requestid = requestIdOf(me, 3);
    std::string orderid = place(1, requestid, me);
    ASSERT_FALSE(orderid.empty());
    EXPECT_EQ(pay(orderid, requestid, me), "{\"err\":0}");
    // The role's connection has been open since before the order, and nothing was asked on it, so
    // this frame has to be a push.
    auto base = c.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(base);
    EXPECT_EQ(TestClient::parse<Terminal::UpdateBaseData>(*base).tickets(), 60);
    // and it is kept
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    auto res = TestClient::parse<Terminal::LoginRes>(login(again, "Payer_usr"));
    EXPECT_EQ(res.role().tickets(), 60);
}

TEST_F(Web, OrdersOutliveARestartAndOnlyTheirOwnCallbackPaysThemOnce) {
    TestClient a, b;
    uint32_t ann = enter(a, "Annika");
    uint32_t bob = enter(b, "Bobbie");
    ASSERT_TRUE(ann && bob);
    std::string ridAnn = requestIdOf(ann, 1);
    std::string ridBob = requestIdOf(bob, 1);
    std::string annOrder = place(2, ridAnn, ann);  // 300 tickets
    ASSERT_FALSE(annOrder.empty());
    // Ann's order is placed before this restart and Bob's after it: hers must be found again, and
    // his must not get the same id.
    restart();
    std::string bobOrder = place(1, ridBob, bob);  // 60 tickets
    ASSERT_FALSE(bobOrder.empty());
    EXPECT_NE(annOrder, bobOrder) << "order ids do not start again after a restart";

    // Ann's old callback, or parts of it mixed with Bob's new order, credit nobody else.
    EXPECT_EQ(pay(annOrder, ridAnn, bob), "{\"err\":1}");
    // Each of the four refused calls has one value that belongs to the other player: the role in
    // the first, the request id here, the order id next, then the request id again.
    EXPECT_EQ(pay(annOrder, ridBob, ann), "{\"err\":1}");
    EXPECT_EQ(pay(bobOrder, ridAnn, ann), "{\"err\":1}");
    EXPECT_EQ(pay(bobOrder, ridAnn, bob), "{\"err\":1}");
    // The refused tries must not have used the order up: the full match still pays, and only the
    // first time.
    EXPECT_EQ(pay(annOrder, ridAnn, ann), "{\"err\":0}");
    EXPECT_EQ(pay(annOrder, ridAnn, ann), "{\"err\":1}") << "a replayed callback";
    restart();
    EXPECT_EQ(pay(annOrder, ridAnn, ann), "{\"err\":1}") << "replayed after a restart";
    EXPECT_EQ(ticketsOf("Annika"), 300);
    EXPECT_EQ(ticketsOf("Bobbie"), 0);
    // Bob's order, unpaid through the mixed callbacks and a restart, can still be paid by its own.
    EXPECT_EQ(pay(bobOrder, ridBob, bob), "{\"err\":0}");
    EXPECT_EQ(ticketsOf("Bobbie"), 60);
}

TEST_F(Web, AServerWithoutAnOriginTextRefusesOrders) {
    TestClient c;
    uint32_t me = enter(c, "Nosecret");
    ASSERT_NE(me, 0u);
    restart([&](tolvsrv::CServerConfig& cfg) {
        cfg.originText.clear();
        // The path names a file that does not exist. Clearing it instead would select the build's
        // default file, as the next test shows.
        cfg.originFile = cfg.dataDir + "/no-such-origin.text";
    });
    long status = 0;
    // signed with the empty text, as anyone could
    EXPECT_EQ(place(1, requestIdOf(me, 1), me, "", &status), "");
    // 503 means the server has no text to check orders with; a signature that does not match gets
    // 403 in the next test.
    EXPECT_EQ(status, 503);
    EXPECT_EQ(ticketsOf("Nosecret"), 0);
}

TEST_F(Web, TheOriginTextIsReadFromItsFileAndByDefaultFromTheBuilds) {
    TestClient c;
    uint32_t me = enter(c, "Filed");
    ASSERT_NE(me, 0u);
    std::string file = config.dataDir + "/origin.text";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server reads it. The line break is not part of the text, as the order signed without it is
    // accepted.
    std::ofstream(file) << "from-a-file\n";
    restart([&](tolvsrv::CServerConfig& cfg) {
        cfg.originText.clear();
        cfg.originFile = file;
    });
    long status = 0;
    EXPECT_EQ(place(1, requestIdOf(me, 1), me, "", &status), "");
    EXPECT_EQ(status, 403);
    EXPECT_NE(place(1, requestIdOf(me, 2), me, "from-a-file"), "");

    // no setting at all: this build tree's own text, made by its configure step
    std::string own;
    std::getline(std::ifstream(tolvsrv::CServer::defaultOriginFile()), own);
    ASSERT_EQ(own.size(), 64u) << "the build writes 32 random bytes as hex";
    // config still holds the file set by the first restart, so the path has to be cleared too
    // before the server falls back to the default file.
    restart([&](tolvsrv::CServerConfig& cfg) {
        cfg.originText.clear();
        cfg.originFile.clear();
    });
    EXPECT_NE(place(1, requestIdOf(me, 3), me, own), "");
    EXPECT_EQ(place(1, requestIdOf(me, 4), me, "", &status), "");
    EXPECT_EQ(status, 403);
}

TEST_F(Web, ABodyOverTheCapGets413) {
    // 4,194,304 bytes that are still well-formed JSON, an object with only spaces inside, so the
    // size is what gets it refused.
    std::string big(4 * 1024 * 1024, ' ');
    big[0] = '{';
    big.back() = '}';
    std::string answer;
    EXPECT_EQ(post(server->httpPort(), "/tolv_entry", big, &answer, 20, "application/json"), 413);
    EXPECT_EQ(answer, "{\"err\":413}");
    std::string body;
    EXPECT_EQ(post(server->httpPort(), "/tolv_entry", R"({"cmd":10001})", &body), 200)
        << "the next request is served";
}

TEST_F(Web, ASlowLorisSetCannotStopAnEntryRequest) {
    // 50 peers that send their heads a byte at a time, for longer than an entry waits
    std::vector<std::unique_ptr<TestClient>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(slow.back()->connect(server->httpPort()));
        // The head breaks off inside a header value. Without the blank line that ends a head the
        // request stays incomplete, and each byte sent later only lengthens X-Slow.
        ASSERT_TRUE(slow.back()->sendRaw("POST /tolv_entry HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        // 40 rounds of 100 ms keep the bytes coming for about 4 seconds, twice the 2 seconds an
        // entry request is given. Send results are ignored, since the server may drop these peers.
        for (int round = 0; round < 40 && trickling; ++round) {
            for (auto& p : slow)
                p->sendRaw("a");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The checks in this loop are EXPECT, not ASSERT: an early return would destroy a thread that
    // is still joinable, which ends the whole program.
    for (int i = 0; i < 5; ++i) {
        std::string body;
        EXPECT_EQ(post(server->httpPort(), "/tolv_entry", R"({"cmd":10001})", &body, 2), 200)
            << "entry " << i << " while 50 peers trickle";
        EXPECT_NE(body.find("\"host\""), std::string::npos);
    }
    trickling = false;
    // The thread uses the clients in slow, so it must have ended before they are destroyed; with
    // the flag cleared it stops after the round it is in.
    trickle.join();
}
