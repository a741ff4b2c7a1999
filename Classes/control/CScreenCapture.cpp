/*
 * Turns an asynchronous frame capture on the engine thread into a blocking call that returns the
 * picture's bytes. capture() numbers its request and clears the old result, hands the work over
 * and sleeps; afterCaptured() stores the path and outcome and wakes it. The two meet only through
 * the fields under m_mutex, and the picture itself travels through a file in the writable folder.
 */
#include "control/CScreenCapture.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/platform/MainThread.h"

CScreenCapture& CScreenCapture::instance() {
    static CScreenCapture capture;
    return capture;
}

std::vector<unsigned char> CScreenCapture::capture(std::chrono::milliseconds timeout) {
    std::uint64_t request;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        request = ++m_lastRequest;
        m_done = false;
        m_succeeded = false;
        m_shotimg.clear();
    }
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + kFileName;
    // The Director belongs to the engine thread: the request is made there.
    engine::runOnMainThread([this, request, path] {
        engine::Director::getInstance()->capture(
            path, [this, request](bool ok, const std::string& saved) {
                afterCaptured(request, ok, saved);
            });
    });

    std::string shot;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers an answer that arrived before the wait began, and wakeups
        // without an answer.
        if (!m_cvMsg.wait_for(lock, timeout, [&] { return m_done; })) {
            engine::log("screen capture: no frame within %lld ms", (long long)timeout.count());
            return {};
        }
        if (!m_succeeded) {
            engine::log("screen capture failed");
            return {};
        }
        // Copied out under the lock; the file is then read without it.
        shot = m_shotimg;
    }
    std::optional<std::string> data = engine::FileUtils::getInstance()->getDataFromFile(shot);
    if (!data || data->empty()) {
        engine::log("screen capture: cannot read %s", shot.c_str());
        return {};
    }
    return std::vector<unsigned char>(data->begin(), data->end());
}

void CScreenCapture::afterCaptured(std::uint64_t request, bool succeeded, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // If request 4 timed out and 5 is waiting, the late answer 4 stops here and m_done stays
        // false.
        if (request != m_lastRequest) return;  // its caller has given up already
        m_shotimg = path;
        m_succeeded = succeeded;
        m_done = true;
    }
    m_cvMsg.notify_all();
}
