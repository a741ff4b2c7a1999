/*
 * Runs the HttpClient singleton against a real server on the loopback interface and checks that a
 * request or download completes once, on the thread that drains the main-thread queue. Transfers
 * run on workers, and their callbacks wait in that queue until a test drains it through pump,
 * settle or drainMainThread. Since callbacks run only during a drain, they can write to a test's
 * local variables without locks, but the test must not return before they have run. That is why
 * tests pump until the first completion and then settle, which also exposes a second one.
 */
#include "engine/platform/HttpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "TempDir.h"
#include "engine/platform/MainThread.h"
#include "support/LocalHttpServer.h"
#include "support/Wait.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

// 300000 bytes, more than four blocks of 64 KiB, with letters that depend on the position, so most
// lost or misplaced pieces change the text.
const std::string kBig = [] {
    std::string s;
    for (int i = 0; i < 300000; ++i)
        s.push_back(char('a' + i % 26));
    return s;
}();

// A real HTTP server on a free loopback port, for the life of a test.
class LocalServer {
  public:
    // The routes are registered before the server starts, so no request can arrive ahead of them.
    LocalServer() {
        m_http.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        // Returns a header and the body in one reply, so a single comparison covers both.
        m_http.routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Tag") + "|" + req.body, "text/plain");
        });
        m_http.routes().Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent"), "text/plain");
        });
        m_http.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/ok");
        });
        // Sends a body along with the error status, to show that the client keeps the body of a
        // failed answer.
        m_http.routes().Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        m_http.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kBig, "application/octet-stream");
        });
        // A constructor can't use the fatal ASSERT macros, so a failed start is recorded as a
        // plain failure.
        EXPECT_TRUE(m_http.start());
    }
    std::string url(const std::string& path) const { return m_http.url(path); }

  private:
    LocalHttpServer m_http;
};

// A loopback port nobody listens on.
int closedPort() {
    // Binding to port 0 lets the system choose a free port, and getsockname reads the choice back.
    // The socket never listens and is closed before returning, so a connection to the port is
    // refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Plays the frame loop: drains the main-thread queue until `until` holds (bounded).
bool pump(const std::function<bool()>& until) {
    // Gives up after 30 seconds, so callers that need the condition must check the result.
    return drainUntil(until, std::chrono::seconds(30));
}

// Drains until nothing is left anywhere, so a second completion would have shown up.
void settle() {
    // Waits until the client counts no request as pending, then drains twice: the second pass runs
    // what a task in the first may have queued.
    pump([] { return HttpClient::getInstance()->pending() == 0; });
    engine::drainMainThread();
    engine::drainMainThread();
}

struct Outcome {
    // A count and not a flag, so that a repeated completion shows.
    int calls = 0;
    HttpResponse response;
    std::thread::id thread;
};

class HttpClientTest : public ::testing::Test {
  protected:
    // The client and the queue are shared between tests; leftovers of an earlier one finish here.
    void SetUp() override { settle(); }

    // Sends a request and returns its outcome once it has completed. The callback writes to the
    // local out, so the function must not return while a completion may still come; settle sees to
    // that. It replaces whatever done the request had.
    Outcome run(HttpRequest request) {
        Outcome out;
        request.done = [&out](const HttpResponse& r) {
            ++out.calls;
            out.response = r;
            out.thread = std::this_thread::get_id();
        };
        HttpClient::getInstance()->send(std::move(request));
        EXPECT_TRUE(pump([&] { return out.calls > 0; }));
        settle();
        return out;
    }

    LocalServer m_server;
};

TEST_F(HttpClientTest, EachOutcomeCompletesExactlyOnceOnTheMainThread) {
    struct Case {
        const char* what;
        std::string url;
        bool succeeded;
        long code;
        const char* body;
        const char* errorPart;
    };
    // An answer from the server keeps its status, even 404 or 500, while requests that never got
    // one report code 0. "onnect" matches the word with either a capital or a small c.
    const Case cases[] = {
        {"success", m_server.url("/ok"), true, 200, "hello", ""},
        {"redirect followed", m_server.url("/moved"), true, 200, "hello", ""},
        {"not found", m_server.url("/nothing-here"), false, 404, "", "404"},
        {"server error", m_server.url("/fail"), false, 500, "broken", "500"},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/ok", false, 0, "",
         "onnect"},
        {"bad address", "not a url at all", false, 0, "", ""},
        {"other scheme", "file:///etc/hostname", false, 0, "", ""},
    };
    for (const auto& c : cases) {
        HttpRequest req;
        req.url = c.url;
        Outcome out = run(req);
        EXPECT_EQ(out.calls, 1) << c.what;
        // run drains on the test's own thread, so a callback made directly by a worker would show
        // another id.
        EXPECT_EQ(out.thread, std::this_thread::get_id()) << c.what;
        EXPECT_EQ(out.response.succeeded, c.succeeded) << c.what;
        EXPECT_EQ(out.response.responseCode, c.code) << c.what;
        EXPECT_EQ(out.response.body, c.body) << c.what;
        if (c.succeeded) {
            EXPECT_EQ(out.response.error, "") << c.what;
        } else {
            EXPECT_NE(out.response.error, "") << c.what;
            // An empty errorPart is found in any string, so those cases ask only for some error
            // text, which the line above checks.
            EXPECT_NE(out.response.error.find(c.errorPart), std::string::npos)
                << c.what << ": " << out.response.error;
        }
    }
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    HttpRequest req;
    req.url = m_server.url("/echo");
    req.method = HttpRequest::Method::Post;
    // The length is explicit because of the zero inside: 23 bytes of JSON, a zero, "tail" and the
    // literal's own closing zero make 29. A body treated as a C string would stop after 23.
    req.body = std::string("{\"cmd\":10001,\"cid\":100}\0tail", 29);
    // Each entry is a whole header line, name and value together.
    req.headers = {"Content-Type: application/json", "X-Tag: seven"};
    Outcome out = run(req);
    ASSERT_EQ(out.calls, 1);
    EXPECT_TRUE(out.response.succeeded) << out.response.error;
    EXPECT_EQ(out.response.body, "seven|" + req.body);
}

TEST_F(HttpClientTest, SendsItsUserAgent) {
    HttpRequest req;
    req.url = m_server.url("/agent");
    EXPECT_EQ(run(req).response.body, HttpClient::kUserAgent);
}

TEST_F(HttpClientTest, CompletionWaitsForTheFrameLoop) {
    bool called = false;
    HttpRequest req;
    req.url = m_server.url("/ok");
    req.done = [&](const HttpResponse&) { called = true; };
    HttpClient::getInstance()->send(req);
    // The transfer finishes on a worker, but nothing runs until the main thread drains.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Neither loop drains the queue, and both share one deadline. Once they end, the transfer is
    // over and its completion is queued, so called can still be false only because nothing has
    // drained.
    while (engine::pendingMainThreadTasks() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    while (HttpClient::getInstance()->pending() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(called);
    engine::drainMainThread();
    EXPECT_TRUE(called);
}

TEST_F(HttpClientTest, AnyThreadMaySendAndEveryRequestCompletesOnce) {
    constexpr int kThreads = 4;
    constexpr int kEach = 6;
    // One slot per request, 24 in all. The sender threads never touch it; only the callbacks do,
    // during the drain.
    std::vector<int> calls(kThreads * kEach, 0);
    int succeeded = 0;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Numbers the requests across threads: the fourth request (i = 3) of thread 2 is 2
                // * 6 + 3 = 15, which is odd and asks for the missing page.
                const int id = t * kEach + i;
                HttpRequest req;
                // Mix answers: odd ids ask for a missing page.
                req.url = m_server.url(id % 2 ? "/missing" : "/ok");
                // id is captured by value because it ends with the loop pass, long before the
                // callback runs.
                req.done = [&calls, &succeeded, id](const HttpResponse& r) {
                    ++calls[id];
                    if (r.succeeded) ++succeeded;
                };
                HttpClient::getInstance()->send(std::move(req));
            }
        });
    }
    // Joining first makes sure that all requests have been sent before the wait for their
    // completions begins.
    for (auto& s : senders)
        s.join();
    ASSERT_TRUE(pump([&] {
        for (int c : calls)
            if (c == 0) return false;
        return true;
    }));
    settle();
    for (int id = 0; id < kThreads * kEach; ++id)
        EXPECT_EQ(calls[id], 1) << id;
    // Half of the 24 ids are even, so 12 requests succeed.
    EXPECT_EQ(succeeded, kThreads * kEach / 2);
}

TEST_F(HttpClientTest, DownloadWritesTheFileAndReportsProgress) {
    TempDir dir;
    const std::string path = dir.file("release.apk");
    int calls = 0;
    HttpResponse response;
    // Starts below zero, so a first report of 0 bytes still counts as going forward.
    std::int64_t lastNow = -1, lastTotal = -1;
    bool monotonic = true;
    int reports = 0;
    HttpClient::getInstance()->download(
        m_server.url("/big"), path,
        [&](std::int64_t now, std::int64_t total) {
            ++reports;
            EXPECT_EQ(calls, 0) << "progress comes before the completion";
            if (now < lastNow) monotonic = false;
            lastNow = now;
            lastTotal = total;
        },
        [&](const HttpResponse& r) {
            ++calls;
            response = r;
        });
    ASSERT_TRUE(pump([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(response.succeeded) << response.error;
    EXPECT_EQ(response.filePath, path);
    // The content goes to the file alone; the response carries only its path.
    EXPECT_TRUE(response.body.empty());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), kBig);
    EXPECT_TRUE(monotonic);
    // The last report has to be the full size, however the earlier ones were spaced.
    EXPECT_EQ(lastNow, std::int64_t(kBig.size()));
    EXPECT_EQ(lastTotal, std::int64_t(kBig.size()));
    // Reports are spaced out, not one per received chunk.
    EXPECT_GE(reports, 1);
    // 300000 / 65536 gives 4 whole blocks, so at most 7 reports may arrive.
    EXPECT_LE(reports, int(kBig.size() / (64 * 1024)) + 3);
    // The .part name beside the target must not be left over once the download is complete.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST_F(HttpClientTest, FailedDownloadLeavesNoFile) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string url;
        std::string path;
    };
    // The three cases fail at different points: the server's answer, the connection, and the
    // target, whose directory doesn't exist and isn't created.
    const Case cases[] = {
        {"not found", m_server.url("/nothing"), dir.file("a.apk")},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/big", dir.file("b.apk")},
        {"unwritable", m_server.url("/big"), dir.file("no/such/dir/c.apk")},
    };
    for (const auto& c : cases) {
        int calls = 0;
        HttpResponse response;
        // A null progress callback is allowed; only the completion is wanted here.
        HttpClient::getInstance()->download(c.url, c.path, nullptr, [&](const HttpResponse& r) {
            ++calls;
            response = r;
        });
        ASSERT_TRUE(pump([&] { return calls > 0; })) << c.what;
        settle();
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_FALSE(response.succeeded) << c.what;
        EXPECT_NE(response.error, "") << c.what;
        EXPECT_EQ(response.filePath, "") << c.what;
        // Neither the target nor its .part file may remain, so a file at the path can be taken as
        // a completed download.
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.path + ".part")) << c.what;
    }
}

}  // namespace
