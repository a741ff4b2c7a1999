#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct HttpResponse {
    // Transfer done and a 2xx status.
    bool succeeded = false;
    // HTTP status; 0 when no answer came (refused, time-out, bad address).
    long responseCode = 0;
    std::string body;
    // libcurl's error text when the transfer failed, "HTTP <code>" for a non-2xx answer.
    std::string error;
    // Set for downloads: where the file was written (only when succeeded).
    std::string filePath;
};

struct HttpRequest {
    enum class Method { Get, Post };

    std::string url;
    Method method = Method::Get;
    std::string body;                  // sent as is with POST
    std::vector<std::string> headers;  // "Name: value"
    long timeoutSeconds = 30;          // whole transfer; 0 = none
    long connectTimeoutSeconds = 10;
    // A body longer than this fails the request (error "body over N bytes"); 0 = no limit.
    // For answers whose size a peer controls, such as pictures named in other players' data.
    std::size_t maxBodyBytes = 0;
    // Runs exactly once on the main thread, failures included.
    std::function<void(const HttpResponse&)> done;
};

namespace detail {
struct HttpJob;
}

// Progress of a download, on the main thread: bytes so far and expected (0 when unknown).
using HttpProgress = std::function<void(std::int64_t now, std::int64_t total)>;

// HTTP on libcurl. Any thread may send; worker threads perform the transfers; each completion
// is posted to the main thread with runOnMainThread, so it runs when the frame loop drains.
class HttpClient {
  public:
    static HttpClient* getInstance();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(HttpRequest request);

    // GET `url` into `path` (written beside it and renamed into place when complete, so a
    // failed download never leaves a partial file under that name). `progress` may be empty.
    void download(const std::string& url, const std::string& path, HttpProgress progress,
                  std::function<void(const HttpResponse&)> done);

    // Requests queued or in flight. Requests still queued when the process exits are dropped.
    std::size_t pending() const;

    static constexpr int kWorkers = 3;
    static constexpr const char* kUserAgent = "libcurl-agent/1.0";

  private:
    using Job = detail::HttpJob;

    HttpClient();
    void workerLoop();
    void enqueue(std::unique_ptr<Job> job);
    static void perform(Job& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Job>> m_queue;
    std::size_t m_inFlight = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

}  // namespace engine
