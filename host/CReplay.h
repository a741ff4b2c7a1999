#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/CRecording.h"

// Plays a recording into the running client with no server: the web entry is answered from the
// recording by a loopback listener of its own, the client runs offline, and each frame is fed
// in as if it came on its connection, once the scene that takes it is there (the first at the
// login step, game frames once the game link is open), and at the recorded pace: in real time,
// or as many client frames after the one fed before as in the recording (the scenes then see
// the same frames between two messages however fast the frames are run).
class CReplay {
  public:
    // A local message queued behind each fed frame: once it is dispatched, so are they.
    static constexpr uint16_t kFedMark = 0xFFFF;

    ~CReplay();
    bool load(const std::string& file, std::string& error);
    // Listens for its own mark; before the client starts.
    void install();
    // Starts the entry listener; its URL for --domain. Empty when it cannot listen.
    std::string startEntry();
    // Feeds whatever is due; call once before each client frame. Returns once what it fed was
    // dispatched (its UI messages are queued). True once every frame was fed.
    bool pump();
    bool done() const { return m_next >= m_rec.frames().size(); }
    size_t fed() const { return m_next; }
    size_t total() const { return m_rec.frames().size(); }
    // How fast: 1 keeps the recorded time between frames, 0 the recorded client frames.
    void setPace(double pace) { m_pace = pace; }
    // Nothing fed is waiting for the running scene, and no hero walks on the board.
    static bool settled();

  private:
    void serveEntry();
    bool ready(const CRecording::Frame& f) const;
    void pressLogin();
    bool due(const CRecording::Frame& f, std::chrono::steady_clock::time_point now) const;
    void waitDispatched();

    CRecording m_rec;
    std::string m_entryText;
    int m_listenFd = -1;
    std::atomic<bool> m_serving{false};
    std::thread m_entryThread;
    size_t m_next = 0;
    double m_pace = 1;
    bool m_started = false;
    bool m_loginPressed = false;
    std::chrono::steady_clock::time_point m_lastFed;
    long long m_lastMs = 0;
    long long m_pumps = 0;
    long long m_lastFedPump = 0;
    long long m_lastFrame = 0;
    std::mutex m_markMutex;
    std::condition_variable m_markCond;
    size_t m_marksSeen = 0;  // under m_markMutex
    size_t m_marksSent = 0;
};
