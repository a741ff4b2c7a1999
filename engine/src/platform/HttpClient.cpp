/*
 * Runs HTTP transfers on a fixed set of worker threads, each using a blocking libcurl call. send()
 * and download() wrap a request in a job and queue it; a worker takes it, perform() carries it
 * out, and progress and results are posted to the main thread. m_mutex guards the queue, the
 * in-flight count and m_stopping, while the atomic g_stopping lets running transfers see the
 * shutdown without a lock. Downloads go to a side file that takes the final name only once
 * complete.
 */
#include "engine/platform/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/platform/MainThread.h"

namespace engine {

// Once dequeued, a job belongs to a single worker, so its fields need no lock.
struct detail::HttpJob {
    HttpRequest request;
    // Downloads only.
    std::string path;
    HttpProgress progress;
    // -1 means nothing reported yet, so even a first count of 0 goes out.
    std::int64_t lastProgress = -1;
    const std::atomic<bool>* stopping = nullptr;
};

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct BodySink {
    std::string* body;
    std::size_t limit;  // 0 = none
    // Tells a stop at the limit from other write errors, which libcurl reports with the same code.
    bool over = false;
};

size_t appendToString(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // Reaching the limit exactly is allowed. With a limit of 100 and 90 bytes held, a chunk of 20
    // is refused whole.
    if (sink->limit && sink->body->size() + n > sink->limit) {
        sink->over = true;
        return 0;  // anything short of n makes libcurl stop the transfer
    }
    sink->body->append(data, n);
    return n;
}

size_t appendToFile(char* data, size_t size, size_t count, void* user) {
    // fwrite counts items and libcurl expects bytes. A short write, as on a full disk, gives less
    // than was offered and ends the transfer.
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

std::atomic<bool> g_stopping{false};

}  // namespace

HttpClient* HttpClient::getInstance() {
    static HttpClient instance;
    return &instance;
}

HttpClient::HttpClient() {
    // Completions go through the main-thread queue; make sure it outlives the workers.
    pendingMainThreadTasks();
    // Has to finish before any worker runs, as global setup is not thread-safe everywhere.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (int i = 0; i < kWorkers; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a worker between testing the flag and going to sleep cannot
        // miss the wake-up. Jobs still queued are dropped without calling done.
        m_stopping = true;
    }
    g_stopping = true;  // aborts transfers in flight through their progress callbacks
    m_wake.notify_all();
    // Workers use libcurl and this object's members, so they must end before either is torn down.
    for (auto& t : m_workers)
        t.join();
    curl_global_cleanup();
}

void HttpClient::send(HttpRequest request) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    enqueue(std::move(job));
}

void HttpClient::download(const std::string& url, const std::string& path, HttpProgress progress,
                          std::function<void(const HttpResponse&)> done) {
    auto job = std::make_unique<Job>();
    job->request.url = url;
    job->request.done = std::move(done);
    job->request.timeoutSeconds = 0;  // large files; the low-speed limit catches a dead link
    job->path = path;
    job->progress = std::move(progress);
    enqueue(std::move(job));
}

void HttpClient::enqueue(std::unique_ptr<Job> job) {
    // Set at the single way into the queue, because onTransferProgress() reads it without a null
    // test.
    job->stopping = &g_stopping;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

// Counts queued and running jobs. A finished job may be gone from the count while its callback
// still waits on the main thread.
std::size_t HttpClient::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size() + m_inFlight;
}

void HttpClient::workerLoop() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping wins over jobs that are still waiting.
            if (m_stopping) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_inFlight;
        }
        // Runs without the lock, so callers can queue and other workers can proceed during a long
        // transfer.
        perform(*job);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_inFlight;
    }
}

namespace {

int onTransferProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* job = static_cast<detail::HttpJob*>(user);
    // A nonzero return makes libcurl abort the transfer.
    if (job->stopping->load()) return 1;
    // At most one report per 64 KiB (and the last one), so a large file does not flood the
    // main-thread queue.
    const bool due = job->lastProgress < 0 || dlNow - job->lastProgress >= 64 * 1024 ||
                     (dlTotal > 0 && dlNow == dlTotal);
    // libcurl also calls when nothing has moved, so repeats are dropped. After a report at 0, a
    // call at 40000 stays silent and one at 70000 goes out.
    if (job->progress && dlNow != job->lastProgress && due) {
        job->lastProgress = dlNow;
        // Copied because the job may be finished and freed by the time the main thread runs this.
        HttpProgress progress = job->progress;
        std::int64_t now = dlNow, total = dlTotal;
        runOnMainThread([progress, now, total] { progress(now, total); });
    }
    return 0;
}

}  // namespace

void HttpClient::perform(Job& job) {
    const HttpRequest& req = job.request;
    HttpResponse response;
    // Starts empty so that a missing message can be told apart below, where the general text for
    // the code is used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    CurlPtr curl(curl_easy_init());
    SlistPtr headers;
    FilePtr file;
    std::string partPath;
    BodySink sink{&response.body, req.maxBodyBytes};
    if (!curl) {
        response.error = "cannot create a transfer";
    } else {
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
        // Keeps libcurl from using signals for timeouts, which do not mix with worker threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects get the same limit, so a server cannot send the transfer on to another scheme
        // such as file.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_TIMEOUT, req.timeoutSeconds);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, req.connectTimeoutSeconds);
        // Together with the next line this ends a transfer that stays under 1 byte per second for
        // 60 seconds.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
        // Needed even for requests without a progress callback, since the stop flag is checked
        // there.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onTransferProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
        for (const auto& h : req.headers) {
            // Returns the head of the list, normally the same pointer already held, so ownership
            // is released before the reset to avoid freeing the live list. Null leaves the earlier
            // headers intact.
            curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
            if (grown) {
                headers.release();
                headers.reset(grown);
            }
        }
        if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        if (req.method == HttpRequest::Method::Post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying, and the job outlives the transfer. The
            // explicit size below lets the body contain zero bytes.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
        }
        bool ready = true;
        if (!job.path.empty()) {
            partPath = job.path + ".part";
            file.reset(std::fopen(partPath.c_str(), "wb"));
            if (!file) {
                response.error = "cannot write " + partPath;
                ready = false;
            } else {
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendToFile);
                curl_easy_setopt(c, CURLOPT_WRITEDATA, file.get());
            }
        } else {
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendToString);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        }
        if (ready) {
            CURLcode rc = curl_easy_perform(c);
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.responseCode);
            // Tested before rc, which would show only a general write error.
            if (sink.over) {
                response.error = "body over " + std::to_string(sink.limit) + " bytes";
                response.body.clear();
            } else if (rc != CURLE_OK) {
                response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
            } else if (response.responseCode < 200 || response.responseCode > 299) {
                // The exchange itself worked, so a body held in memory still reaches the callback
                // along with the error.
                response.error = "HTTP " + std::to_string(response.responseCode);
            } else {
                response.succeeded = true;
                curl_off_t got = 0;
                curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &got);
                if (job.progress && got != job.lastProgress) {
                    // The throttled reports may have skipped the end.
                    HttpProgress progress = job.progress;
                    std::int64_t now = got;
                    // Passes the received size as the total too, so the last report reads as
                    // complete even when the server gave no length.
                    runOnMainThread([progress, now] { progress(now, now); });
                }
            }
        }
    }

    if (file) {
        bool written = std::fflush(file.get()) == 0;
        // Buffered data can still fail to reach the disk on closing, so both results count.
        // release() prevents a second close, and fclose stands first so that it runs even after a
        // failed flush.
        written = std::fclose(file.release()) == 0 && written;
        // The rename comes after the close and only on success, so a failed transfer never puts
        // partial data under the final name.
        if (response.succeeded && written && std::rename(partPath.c_str(), job.path.c_str()) == 0) {
            response.filePath = job.path;
        } else {
            if (response.succeeded) {
                response.succeeded = false;
                response.error = "cannot write " + job.path;
            }
            std::remove(partPath.c_str());
        }
    }
    if (!response.succeeded) {
        // The query string can carry tokens: only the address up to it is logged.
        const std::string shown = req.url.substr(0, req.url.find('?'));
        log("http %s %s failed: %s", req.method == HttpRequest::Method::Post ? "POST" : "GET",
            shown.c_str(), response.error.c_str());
    }

    // Runs for success and failure alike, after the log line has used the error text that is moved
    // away here.
    auto done = std::move(job.request.done);
    if (done) {
        runOnMainThread(
            [done = std::move(done), response = std::move(response)] { done(response); });
    }
}

}  // namespace engine
