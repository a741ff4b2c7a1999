#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/CRecording.h"

// Plays a recording into the running client with no server: the web entry is answered from the
// recording by a loopback listener of its own, the client runs offline, and each frame is fed
// in as if it came on its connection, at the recorded pace once the scene that takes it is
// there (the first at the login step, game frames once the game link is open).
class CReplay {
  public:
    ~CReplay();
    bool load(const std::string& file, std::string& error);
    // Starts the entry listener; its URL for --domain. Empty when it cannot listen.
    std::string startEntry();
    // Feeds whatever is due; call once a frame. True once every frame was fed.
    bool pump();
    bool done() const { return m_next >= m_rec.frames().size(); }
    size_t fed() const { return m_next; }
    size_t total() const { return m_rec.frames().size(); }
    // How fast: 1 keeps the recorded pace, 0 feeds each frame once its scene is there.
    void setPace(double pace) { m_pace = pace; }

  private:
    void serveEntry();
    bool ready(const CRecording::Frame& f) const;
    void pressLogin();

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
};
