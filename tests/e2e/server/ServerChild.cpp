/*
 * Runs a server binary as a child process and measures it from outside. start() forks and execs
 * it, then waits for one line of ports on its standard output, while its standard error goes to
 * server.log in the data directory. m_pid is the shared state: positive while a child is owned and
 * -1 again once stop() has waited for it, so a second stop() or the destructor finds nothing to
 * do. The memory and processor readings go through /proc under m_pid, so they must be taken before
 * stop(); the log can be read afterwards too.
 */
#include "ServerChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

ServerChild::~ServerChild() {
    if (m_pid > 0) stop(SIGKILL);
}

bool ServerChild::start(const std::string& bin, const std::string& dataDir, int nofile,
                        const std::vector<std::string>& extra) {
    ::mkdir(dataDir.c_str(), 0755);
    // SQLite keeps the -wal and -shm files beside its database; leftovers of an earlier run must
    // not meet a new tolv.db.
    for (const char* f : {"/tolv.db", "/tolv.db-wal", "/tolv.db-shm"})
        std::remove((dataDir + f).c_str());
    m_logPath = dataDir + "/server.log";
    // Port 0 lets the system choose free ports, which is why they are read back from the child's
    // output below.
    std::vector<std::string> args = {bin,
                                     "--http-port",
                                     "0",
                                     "--gate-port",
                                     "0",
                                     "--game-port",
                                     "0",
                                     "--data-dir",
                                     dataDir,
                                     "--res-dir",
                                     std::string(TOLV_SOURCE_DIR) + "/res/server"};
    args.insert(args.end(), extra.begin(), extra.end());
    // argv points into the strings of args, so args must not change from here until the exec.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps the originals out of the new program; dup2 clears that flag on its
    // copies, so descriptors 1 and 2 stay open there.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    int logFd = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) return false;
    m_pid = ::fork();
    if (m_pid == 0) {
        // only calls that are safe between fork and exec
        ::dup2(out[1], 1);
        ::dup2(logFd, 2);
        // The hard limit goes down with the soft one, so an unprivileged child cannot raise it
        // again.
        if (nofile > 0) {
            rlimit lim{static_cast<rlim_t>(nofile), static_cast<rlim_t>(nofile)};
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(logFd);
    if (m_pid < 0) {
        ::close(out[0]);
        return false;
    }
    // the ports line, read with a bound so a child that hangs cannot hang the test
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each poll waits at most 100 ms, so the deadline is looked at again about ten times a second.
    // If execv fails, the child exits with 127, the pipe ends, read gives 0 and the wait stops
    // early.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    unsigned http = 0, gate = 0, game = 0;
    // No output, or a line of another form, matches fewer than 3 numbers; the child is then killed
    // and reaped, so a failed start leaves no process behind.
    if (std::sscanf(line.c_str(), "tolv-server http=%u gate=%u game=%u", &http, &gate, &game) !=
        3) {
        stop(SIGKILL);
        return false;
    }
    m_http = static_cast<uint16_t>(http);
    m_gate = static_cast<uint16_t>(gate);
    m_game = static_cast<uint16_t>(game);
    return true;
}

// Waits without a time limit, so sig must be one that ends the child. With no child owned it
// returns -1 at once.
int ServerChild::stop(int sig) {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, sig);
    int status = 0;
    pid_t got = ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (got < 0) return -1;
    // Death by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerChild::log() const {
    std::ifstream in(m_logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t ServerChild::logBytes() const {
    struct stat st {};
    return ::stat(m_logPath.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Reads word by word up to the VmRSS: label and takes the number after it; 0 when the process or
// the label is not there.
long ServerChild::rssKb() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
    }
    return 0;
}

double ServerChild::cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // the fields after the command, which may hold spaces, start past its closing parenthesis
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    // The text begins at field 3, the state, because close + 2 passes the parenthesis and a space.
    // Skipping 11 words passes fields 3 to 13, which leaves 14 and 15, user and system time in
    // clock ticks. At 100 ticks a second, 150 ticks give 1.5.
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}
