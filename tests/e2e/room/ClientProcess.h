#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The real client program (`tolv --headless --script FILE`) as a child process, its standard
// output and error in one log file. A client still running when this goes is killed.
class ClientProcess {
  public:
    ClientProcess() = default;
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    // Starts `bin` with `args`; false when it cannot be started.
    bool start(const std::string& bin, const std::vector<std::string>& args,
               const std::string& logFile);
    // Waits for the exit; its status (0 when the whole script ran), or -1 when it was still
    // running after `seconds` (it is killed then) or did not exit normally.
    int wait(double seconds);
    bool running() const { return m_pid > 0; }
    // The client's log so far.
    std::string log() const;

  private:
    pid_t m_pid = -1;
    std::string m_logFile;
};
