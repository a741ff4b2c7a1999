#include <curl/curl.h>

#include "ServerFixture.h"
#include "json/Json.h"

namespace {

size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

long post(uint16_t port, const std::string& path, const std::string& body, std::string* out) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, out);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    long status = 0;
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    }
    return status;
}

class Web : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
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
    char rid[64];
    std::snprintf(rid, sizeof rid, "%010u1700000000000100020003", me);
    std::string requestid = rid;
    std::string sign = tolvsrv::CDigest::sha256Hex("100" + std::string("1") + requestid +
                                                   std::to_string(me) + "origin");
    std::string order = "{\"cid\":100,\"itemid\":1,\"requestid\":\"" + requestid +
                        "\",\"roleid\":" + std::to_string(me) + ",\"sign\":\"" + sign + "\"}";
    std::string answer;
    ASSERT_EQ(post(server->httpPort(), "/tolv_xpay", order, &answer), 200) << answer;
    // the payment service relays the order's own fields back
    json::Ptr placed = json::parse(answer);
    std::string orderid = json::textOr(placed.get(), "orderid");
    ASSERT_FALSE(orderid.empty()) << answer;
    std::string cb;
    ASSERT_EQ(
        post(server->httpPort(), "/tolv_xpay_callback",
             "{\"orderid\":\"" + orderid + "\",\"requestid\":\"" + requestid +
                 "\",\"roleid\":" + std::to_string(me) + ",\"realSaveNum\":60,\"status\":\"ok\"}",
             &cb),
        200);
    EXPECT_EQ(cb, "{\"err\":0}");
    auto base = c.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(base);
    EXPECT_EQ(TestClient::parse<Terminal::UpdateBaseData>(*base).tickets(), 60);
    // and it is kept
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    auto res = TestClient::parse<Terminal::LoginRes>(login(again, "Payer_usr"));
    EXPECT_EQ(res.role().tickets(), 60);
}
