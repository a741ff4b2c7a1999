#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The host's screen capture: asked for from a host thread, made by the engine thread after its
// next frame. Every request has a number of its own, so an answer that comes after its caller
// gave up never completes a later request.
class CScreenCapture {
  public:
    static CScreenCapture& instance();

    CScreenCapture() = default;
    CScreenCapture(const CScreenCapture&) = delete;
    CScreenCapture& operator=(const CScreenCapture&) = delete;

    // PNG bytes of the next frame, or empty when the capture failed or took longer than
    // `timeout` (the engine paused in the background draws no frame).
    std::vector<unsigned char> capture(std::chrono::milliseconds timeout = kTimeout);

    static constexpr std::chrono::milliseconds kTimeout{3000};
    static constexpr const char* kFileName = "tolv.png";

  private:
    void afterCaptured(std::uint64_t request, bool succeeded, const std::string& path);

    std::mutex m_mutex;  // the capture lock
    std::condition_variable m_cvMsg;
    std::uint64_t m_lastRequest = 0;
    bool m_done = false;
    bool m_succeeded = false;
    std::string m_shotimg;
};
