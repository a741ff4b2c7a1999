#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The real server program as a child process, for what an in-process server cannot show: a
// descriptor limit of its own, its memory, its exit. Its log goes to a file the test reads.
class ServerChild {
  public:
    ServerChild() = default;
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    // Starts `bin` on free loopback ports with its data under dataDir; nofile > 0 lowers the
    // child's descriptor limit. False when it does not print its ports within a few seconds.
    bool start(const std::string& bin, const std::string& dataDir, int nofile = 0,
               const std::vector<std::string>& extra = {});
    // Sends sig and waits for the exit; the exit status, or -1.
    int stop(int sig = 15);
    pid_t pid() const { return m_pid; }

    uint16_t httpPort() const { return m_http; }
    uint16_t gatePort() const { return m_gate; }
    uint16_t gamePort() const { return m_game; }

    // What the child has logged so far.
    std::string log() const;
    size_t logBytes() const;
    // Resident memory in kilobytes, and processor time used in seconds, from /proc.
    long rssKb() const;
    double cpuSeconds() const;

  private:
    pid_t m_pid = -1;
    std::string m_logPath;
    uint16_t m_http = 0, m_gate = 0, m_game = 0;
};
