#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

#include "core/CDigest.h"
#include "web/CWebServer.h"

using namespace tolvsrv;

namespace {

struct Reply {
    long status = 0;
    std::string body;
};

size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

Reply request(uint16_t port, const std::string& path, const std::string* post) {
    Reply r;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    if (post) {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post->c_str());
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

// The rest of the server, as the web side sees it: which roles exist, and what got credited.
class Backend : public IWebBackend {
  public:
    bool roleExists(uint32_t roleid) override { return roleid == 10001; }
    bool creditTickets(uint32_t roleid, int tickets) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        credited[roleid] += tickets;
        return true;
    }
    int creditedTo(uint32_t roleid) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return credited[roleid];
    }

  private:
    std::mutex m_mutex;
    std::map<uint32_t, int> credited;
};

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

class WebServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config.originText = "origin-secret";
        config.gatePort = 9123;
        web = std::make_unique<CWebServer>(config, backend);
        ASSERT_TRUE(web->start(0));
        port = web->port();
    }

    std::string order(long cid, long item, const std::string& requestid, long role,
                      const std::string& origin) {
        std::string sign = CDigest::sha256Hex(std::to_string(cid) + std::to_string(item) +
                                              requestid + std::to_string(role) + origin);
        return "{\"cid\":" + std::to_string(cid) + ",\"itemid\":" + std::to_string(item) +
               ",\"requestid\":\"" + requestid + "\",\"roleid\":" + std::to_string(role) +
               ",\"sign\":\"" + sign + "\"}";
    }

    CServerConfig config;
    Backend backend;
    std::unique_ptr<CWebServer> web;
    uint16_t port = 0;
};

}  // namespace

TEST_F(WebServerTest, EntryAnswerCarriesGatewayAreasAndVersion) {
    Reply r = post(port, "/tolv_entry", R"({"cmd":10001,"cid":100})");
    ASSERT_EQ(r.status, 200);
    std::unique_ptr<cJSON, JsonDeleter> j(cJSON_Parse(r.body.c_str()));
    ASSERT_TRUE(j) << r.body;
    EXPECT_STREQ(cJSON_GetObjectItem(j.get(), "host")->valuestring, "127.0.0.1");
    EXPECT_EQ(cJSON_GetObjectItem(j.get(), "port")->valueint, 9123);
    cJSON* areas = cJSON_GetObjectItem(j.get(), "areas");
    ASSERT_EQ(cJSON_GetArraySize(areas), 2);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(areas, 0), "state")->valueint, 1);
    EXPECT_FALSE(cJSON_GetObjectItem(j.get(), "maintain")) << "only when configured";
    cJSON* cinfo = cJSON_GetObjectItem(j.get(), "cinfo");
    ASSERT_TRUE(cinfo);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(cinfo, "maintain"), "force")->valueint, 0);
    cJSON* version = cJSON_GetObjectItem(cinfo, "version");
    EXPECT_EQ(cJSON_GetObjectItem(version, "code")->valueint, config.versionCode);
    std::string sig = cJSON_GetObjectItem(version, "sig")->valuestring;
    std::string apk = cJSON_GetObjectItem(version, "apk")->valuestring;
    EXPECT_EQ(sig.size(), 32u);
    // the installer it names is served, and its digest is the sig
    std::string prefix = "http://127.0.0.1:" + std::to_string(port);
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
    const std::string rid = "0000010001170000000000010002000";
    std::vector<Case> cases = {
        {order(100, 1, rid + "1", 10001, "origin-secret"), 200},
        {order(100, 1, rid + "1", 10001, "origin-secret"), 409},  // same request id again
        {order(100, 1, rid + "2", 10001, "wrong-origin"), 403},
        {order(100, 77, rid + "3", 10001, "origin-secret"), 400},  // unknown offer
        {order(100, 1, rid + "4", 424242, "origin-secret"), 404},  // unknown role
        {"this is not json", 400},
    };
    for (const Case& c : cases) {
        Reply r = post(port, "/tolv_xpay", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
    }
    EXPECT_EQ(web->orderCount(), 1u);
}

TEST_F(WebServerTest, CallbackCreditsAKnownPendingOrderOnce) {
    const std::string rid = "00000100011700000000000100020009";
    Reply made = post(port, "/tolv_xpay", order(100, 2, rid, 10001, "origin-secret"));
    ASSERT_EQ(made.status, 200);
    EXPECT_NE(made.body.find("\"tickets\":300"), std::string::npos) << made.body;

    // the relayed text claims a huge amount: only the order's own tickets count
    std::string cb = "{\"requestid\":\"" + rid +
                     "\",\"orderid\":\"x\",\"realSaveNum\":999999,\"status\":\"ok\"}";
    EXPECT_EQ(post(port, "/tolv_xpay_callback", cb).body, "{\"err\":0}");
    EXPECT_EQ(backend.creditedTo(10001), 300);
    EXPECT_EQ(post(port, "/tolv_xpay_callback", cb).body, "{\"err\":1}");
    EXPECT_EQ(post(port, "/tolv_xpay_callback", R"({"requestid":"nope"})").body, "{\"err\":1}");
    EXPECT_EQ(post(port, "/tolv_xpay_callback", "garbage").body, "{\"err\":1}");
    EXPECT_EQ(backend.creditedTo(10001), 300);
}

TEST_F(WebServerTest, AvatarsArePngsForKnownRoles) {
    Reply r = request(port, "/avatar/10001.png", nullptr);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(request(port, "/avatar/10002.png", nullptr).status, 404);
}
