/*
 * Runs one child program with both output streams going to a log file that can be read back at any
 * time. start forks and execs, wait polls for the exit, and the destructor kills and reaps a child
 * nobody waited for. They share m_pid: above zero it names a child not yet reaped, and wait puts
 * it back to -1 after reaping, so a pid the system has reused is not signalled later.
 */
#include "ClientProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

ClientProcess::~ClientProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool ClientProcess::start(const std::string& bin, const std::vector<std::string>& args,
                          const std::string& logFile) {
    m_logFile = logFile;
    std::vector<std::string> all{bin};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, which must not change or go before execv. The
    // list is built before the fork because allocating in the child could hang on a lock another
    // thread held.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) return false;
    m_pid = ::fork();
    if (m_pid == 0) {
        // only calls that are safe between fork and exec
        ::dup2(log, 1);
        ::dup2(log, 2);
        // The test's own descriptors (the in-process server's listeners among them) must not
        // live on in the client: a listener held there keeps its port taken.
        if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
            rlimit lim{};
            const long top =
                ::getrlimit(RLIMIT_NOFILE, &lim) == 0 ? static_cast<long>(lim.rlim_cur) : 1024;
            for (long fd = 3; fd < top; ++fd)
                ::close(static_cast<int>(fd));
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    return m_pid > 0;
}

int ClientProcess::wait(double seconds) {
    if (m_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    // A child whose execv failed comes back as 127; one ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ClientProcess::log() const {
    std::ifstream in(m_logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
