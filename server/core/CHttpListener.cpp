/*
 * Serves HTTP on the loopback address with one socket thread and a pool of workers. The socket
 * thread polls the connections, gathers each request whole, and only then queues it for a worker,
 * which runs the routes on bytes in memory. The finished answer comes back through a locked list
 * and an event descriptor, and the socket thread sends it, then waits briefly for the peer to
 * close. Slow peers therefore hold no worker, and the connection table needs no lock. Starting
 * registers the routes before either kind of thread exists.
 */
#include "core/CHttpListener.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/CLog.h"

namespace tolvsrv {

namespace {

using Clock = std::chrono::steady_clock;

// How long an answered connection waits for the peer's close, and how much it discards
// meanwhile, so the answer is not cut by a reset.
constexpr int kLingerMs = 500;
constexpr size_t kLingerBytes = 16 * 1024;
// After the process runs out of descriptors, accepting pauses this long.
constexpr int kAcceptPauseMs = 100;
constexpr auto kLogEvery = std::chrono::seconds(10);

// cpp-httplib's request handling on bytes already gathered: process_request is the part of
// its connection loop that parses, routes and writes one answer.
class CHttpCore : public httplib::Server {
  public:
    // Passing true for the close flag makes the library answer with Connection: close, which fits
    // a listener that serves one request per connection. It runs on several workers at once, so
    // handlers must cope with being called in parallel.
    bool serve(httplib::Stream& stream) {
        bool closed = false;
        return process_request(stream, true, closed, nullptr);
    }
};

// One gathered request in, the whole answer out.
class CBufferStream : public httplib::Stream {
  public:
    // Keeps references to both strings, so they must outlive the stream; dispatch holds them
    // inside the worker's job.
    CBufferStream(const std::string& in, std::string& out, std::string peer, int peerPort,
                  int localPort)
        : m_in(in),
          m_out(out),
          m_peer(std::move(peer)),
          m_peerPort(peerPort),
          m_localPort(localPort) {}

    bool is_readable() const override { return m_at < m_in.size(); }
    bool is_writable() const override { return true; }
    // Returns 0 once the input is used up, which the library takes as the end of the stream.
    ssize_t read(char* ptr, size_t size) override {
        size_t n = std::min(size, m_in.size() - m_at);
        std::memcpy(ptr, m_in.data() + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        m_out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_peer;
        port = m_peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = m_localPort;
    }
    // There is no descriptor to give: the real socket belongs to the socket thread alone.
    socket_t socket() const override { return INVALID_SOCKET; }

  private:
    const std::string& m_in;
    std::string& m_out;
    size_t m_at = 0;
    std::string m_peer;
    int m_peerPort;
    int m_localPort;
};

// Builds a full answer without the library, for requests refused before any handler runs. Status
// 413 gives the body {"err":413} and Content-Length: 11.
std::string cannedAnswer(int status, const char* reason) {
    std::string body = "{\"err\":" + std::to_string(status) + "}";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The length check comes first because the loop indexes both strings up to the length of b.
bool equalsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Strips spaces and tabs at both ends only; a string of nothing else becomes empty.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A warning that may come in floods: the first one, then one line with the count per interval.
class CRareLog {
  public:
    explicit CRareLog(const char* what) : m_what(what) {}
    // No timer is involved: suppressed notes are reported by the next note that comes after the
    // interval. One note at 0 s, five within the next 10 s and one at 12 s give two lines, the
    // second saying 6 times. There is no lock, so it must stay on the socket thread.
    void note(const std::string& name) {
        ++m_count;
        Clock::time_point now = Clock::now();
        if (m_last == Clock::time_point{}) {
            CLog::line("%s: %s", name.c_str(), m_what);
        } else if (now - m_last >= kLogEvery) {
            CLog::line("%s: %s (%zu times since the last such line)", name.c_str(), m_what,
                       m_count);
        } else {
            return;
        }
        m_count = 0;
        m_last = now;
    }

  private:
    const char* m_what;
    size_t m_count = 0;
    // The zero time point means that nothing has been logged yet.
    Clock::time_point m_last{};
};

}  // namespace

class CHttpListener::Impl {
  public:
    Impl(const std::string& name, const Limits& limits) : m_name(name), m_limits(limits) {}
    // Stopping twice is harmless, as stop leaves the thread joined, the pool empty and the
    // descriptor at -1.
    ~Impl() { stop(); }

    bool start(uint16_t port, const std::function<void(httplib::Server&)>& routes, uint16_t& bound);
    void stop();

  private:
    // A request normally passes through these in order. One refused while its head is examined
    // goes from Reading straight to Writing, with no worker involved. Working connections are not
    // polled and have no deadline.
    enum class State { Reading, Working, Writing, Lingering };
    struct Conn {
        int fd = -1;
        // The IPv4 address in host byte order, also the key of m_perPeer.
        uint32_t peer = 0;
        int peerPort = 0;
        State state = State::Reading;
        std::string in;
        size_t need = 0;  // head and body; 0 while the head is incomplete
        std::string out;
        size_t sent = 0;
        size_t lingered = 0;
        // Its meaning follows the state: the whole request must be in, the whole answer must be
        // out, or the linger ends. Partial progress does not extend it.
        Clock::time_point deadline;
    };
    // Workers name a connection by its id, so they never hold a reference into m_conns.
    struct Done {
        uint64_t id;
        std::string out;
    };

    void run();
    void acceptAll(Clock::time_point now);
    void onReadable(uint64_t id, Conn& c, Clock::time_point now);
    // Looks at a complete head; false when the connection got an answer of its own.
    bool readHead(Conn& c, size_t headEnd, Clock::time_point now);
    void answerNow(Conn& c, const std::string& answer, Clock::time_point now);
    void dispatch(uint64_t id, Conn& c);
    void onWritable(Conn& c, Clock::time_point now);
    void takeDone(Clock::time_point now);
    void close(uint64_t id);
    // Makes room for one more connection from `peer`: false when no unfinished request can
    // be closed for it.
    bool makeRoom(uint32_t peer);
    void wake();

    std::string m_name;
    Limits m_limits;
    CHttpCore m_core;
    uint16_t m_port = 0;
    int m_listenFd = -1;
    // Written by workers and by stop to break the socket thread out of poll.
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::unique_ptr<httplib::ThreadPool> m_workers;

    // Socket thread only. Ids grow with accept order, so the map's front is the oldest.
    std::map<uint64_t, Conn> m_conns;
    // Open connections by peer address; close removes an entry when its count reaches zero.
    std::unordered_map<uint32_t, size_t> m_perPeer;
    // Starts at 1, which leaves 0 free to mean "none" in makeRoom.
    uint64_t m_nextId = 1;
    Clock::time_point m_acceptPausedUntil{};

    // Guards m_done, which workers fill and the socket thread empties.
    std::mutex m_doneMutex;
    std::vector<Done> m_done;

    CRareLog m_slowLog{"requests that did not arrive in time closed"};
    CRareLog m_crowdLog{"connections closed to make room for newcomers"};
    CRareLog m_bodyLog{"requests with a body over the limit refused with 413"};
    CRareLog m_fdLog{"out of descriptors, accepting paused"};
};

bool CHttpListener::Impl::start(uint16_t port, const std::function<void(httplib::Server&)>& routes,
                                uint16_t& bound) {
    // The body cap is kept here, before any byte of the body is read: cpp-httplib's own cap
    // reads an oversized body through to skip it.
    routes(m_core);

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    sockaddr_in addr{};
    // Binding to the loopback address keeps the port out of reach of other machines. Port 0 lets
    // the system choose one, and getsockname then reports which.
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, SOMAXCONN) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        CLog::line("%s: cannot listen on 127.0.0.1:%u: %s", m_name.c_str(), port,
                   std::strerror(errno));
        if (m_listenFd >= 0) ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        CLog::line("%s: no event descriptor: %s", m_name.c_str(), std::strerror(errno));
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // The port is set before the pool and the thread start, because workers read it without a
    // lock.
    m_port = ntohs(addr.sin_port);
    bound = m_port;
    m_workers = std::make_unique<httplib::ThreadPool>(std::max<size_t>(1, m_limits.workers));
    m_thread = std::thread([this] { run(); });
    return true;
}

// The order matters. The socket thread is joined first, so nothing new is queued; then the pool is
// shut down, which waits for its jobs.
void CHttpListener::Impl::stop() {
    if (m_thread.joinable()) {
        m_stopping = true;
        wake();
        m_thread.join();
    }
    // Handlers still running finish on bytes in memory; their answers go nowhere.
    if (m_workers) {
        m_workers->shutdown();
        m_workers.reset();
    }
    // Closed last, since running jobs still call wake, and a write after the close could hit a
    // descriptor number in use elsewhere.
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_wakeFd = -1;
}

void CHttpListener::Impl::wake() {
    uint64_t one = 1;
    ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    (void)n;  // a full counter already wakes the thread
}

// Each round rebuilds the poll list, waits for an event or the nearest deadline, then handles
// finished answers, new connections, socket events and expired deadlines, in that order. All of
// them work with the same `now`.
void CHttpListener::Impl::run() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    while (!m_stopping) {
        Clock::time_point now = Clock::now();
        fds.clear();
        ids.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        // During an accept pause the listening socket is left out of the list, and the wait ends
        // no later than the pause.
        bool listening = now >= m_acceptPausedUntil;
        if (listening) fds.push_back({m_listenFd, POLLIN, 0});
        Clock::time_point next = listening ? now + std::chrono::seconds(1) : m_acceptPausedUntil;
        for (auto& [id, c] : m_conns) {
            short events = 0;
            if (c.state == State::Reading || c.state == State::Lingering) events = POLLIN;
            if (c.state == State::Writing) events = POLLOUT;
            // Working connections are skipped: their next step comes from a worker, through the
            // wake descriptor.
            if (events == 0) continue;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
            next = std::min(next, c.deadline);
        }
        // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return at once, over
        // and over, until the deadline. A deadline already past gives a wait of 0.
        int waitMs =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
        int n = ::poll(fds.data(), fds.size(), std::max(0, waitMs));
        if (n < 0 && errno != EINTR) {
            CLog::line("%s: poll failed: %s", m_name.c_str(), std::strerror(errno));
            break;
        }
        if (m_stopping) break;
        now = Clock::now();
        if (fds[0].revents & POLLIN) {
            // One read resets the counter however many wakes have added up; takeDone then takes
            // all the answers waiting.
            uint64_t count;
            ssize_t r = ::read(m_wakeFd, &count, sizeof count);
            (void)r;
            takeDone(now);
        }
        // Connections begin after the wake descriptor and, if polled, the listening socket. While
        // listening, fds[2] belongs to ids[0]; during a pause, fds[1] does.
        size_t first = 1;
        if (listening) {
            if (fds[1].revents & POLLIN) acceptAll(now);
            first = 2;
        }
        for (size_t i = first; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto it = m_conns.find(ids[i - first]);
            if (it == m_conns.end()) continue;  // closed to make room meanwhile
            Conn& c = it->second;
            if (c.state == State::Writing) {
                if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    close(it->first);
                } else {
                    onWritable(c, now);
                }
            } else {
                // Errors and hang-ups come here too: recv reports them, after any bytes that are
                // still to be read.
                onReadable(it->first, c, now);
            }
        }
        // Deadlines: a request that has not arrived, an answer the peer does not take, a
        // linger that is over.
        for (auto it = m_conns.begin(); it != m_conns.end();) {
            uint64_t id = it->first;
            Conn& c = it->second;
            // Step on before close erases the entry, which would invalidate an iterator still
            // pointing at it.
            ++it;
            if (c.state == State::Working || c.deadline > now) continue;
            if (c.state == State::Reading) m_slowLog.note(m_name);
            close(id);
        }
    }
    // The socket thread closes its own connections on the way out, so the table is never touched
    // from another thread.
    while (!m_conns.empty())
        close(m_conns.begin()->first);
    ::close(m_listenFd);
    m_listenFd = -1;
}

// Checks the peer's own limit first, then the total, and at each closes the oldest connection
// still reading. With a limit of 2 per peer and one connection working and one reading, the
// reading one goes; with both working, the newcomer is refused.
bool CHttpListener::Impl::makeRoom(uint32_t peer) {
    auto oldestReading = [&](bool samePeer) -> uint64_t {
        for (auto& [id, c] : m_conns) {
            if (c.state == State::Reading && (!samePeer || c.peer == peer)) return id;
        }
        return 0;
    };
    if (m_perPeer[peer] >= m_limits.maxPerPeer) {
        uint64_t id = oldestReading(true);
        if (id == 0) return false;
        m_crowdLog.note(m_name);
        close(id);
    }
    if (m_conns.size() >= m_limits.maxConnections) {
        uint64_t id = oldestReading(false);
        if (id == 0) return false;
        m_crowdLog.note(m_name);
        close(id);
    }
    return true;
}

// Takes connections until accept4 fails, so one wake-up can empty the whole queue.
void CHttpListener::Impl::acceptAll(Clock::time_point now) {
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                m_fdLog.note(m_name);
                // The waiting connection stays in the queue, so without a pause poll would report
                // the socket again at once and the loop would spin.
                m_acceptPausedUntil = now + std::chrono::milliseconds(kAcceptPauseMs);
            }
            return;  // EAGAIN, or a peer that left before it was taken
        }
        uint32_t peer = addr.sin_family == AF_INET ? ntohl(addr.sin_addr.s_addr) : 0;
        if (!makeRoom(peer)) {
            ::close(fd);
            continue;
        }
        Conn c;
        c.fd = fd;
        c.peer = peer;
        c.peerPort = ntohs(addr.sin_port);
        // Set once for the whole request, so a peer that sends a byte now and then gains no time.
        c.deadline = now + std::chrono::milliseconds(m_limits.requestMs);
        ++m_perPeer[peer];
        uint64_t id = m_nextId++;
        // Map entries do not move, so the reference stays good while others are added. The read
        // below may close and erase this very connection, so nothing may use it afterwards.
        auto& placed = m_conns.emplace(id, std::move(c)).first->second;
        // Most requests are already there in one segment.
        onReadable(id, placed, now);
    }
}

// Reads until the socket is empty, the request is complete or the connection has been answered or
// closed. It may erase the connection, so callers must not touch `c` after it returns.
void CHttpListener::Impl::onReadable(uint64_t id, Conn& c, Clock::time_point now) {
    char buf[4096];
    for (;;) {
        size_t want = sizeof buf;
        // Once the size is known, only the missing bytes are asked for. The difference is above
        // zero here, since a complete request is dispatched at once; a read of 0 bytes would look
        // like the peer leaving.
        if (c.state == State::Reading && c.need > 0) want = std::min(want, c.need - c.in.size());
        ssize_t n = ::recv(c.fd, buf, want, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            close(id);
            return;
        }
        if (n == 0) {
            close(id);  // the peer left, before or after its answer
            return;
        }
        if (c.state == State::Lingering) {
            c.lingered += static_cast<size_t>(n);
            // Bounds how much a peer can make this thread discard after its answer.
            if (c.lingered > kLingerBytes) {
                close(id);
                return;
            }
            continue;
        }
        if (c.state != State::Reading) return;
        size_t before = c.in.size();
        c.in.append(buf, static_cast<size_t>(n));
        if (c.need == 0) {
            // The blank line may be split between two reads, so the search goes back three bytes:
            // with 10 bytes ending in "\r\n\r" and then "\n", it starts at 7 and still finds the
            // mark.
            size_t from = before >= 3 ? before - 3 : 0;
            size_t headEnd = c.in.find("\r\n\r\n", from);
            if (headEnd == std::string::npos) {
                if (c.in.size() > m_limits.maxHead) {
                    answerNow(c, cannedAnswer(431, "Request Header Fields Too Large"), now);
                    return;
                }
                continue;
            }
            // A head can pass the limit in the same read that completes it, so a complete head is
            // checked as well.
            if (headEnd + 4 > m_limits.maxHead) {
                answerNow(c, cannedAnswer(431, "Request Header Fields Too Large"), now);
                return;
            }
            if (!readHead(c, headEnd + 4, now)) return;
        }
        if (c.in.size() >= c.need) {
            c.in.resize(c.need);  // bytes after the request are not ours to serve
            dispatch(id, c);
            return;
        }
    }
}

// Walks the head line by line, takes the body length from it and rebuilds it for the library.
// Without a Content-Length the body counts as empty. `headEnd` lies just past the blank line, so
// each search for a line end succeeds.
bool CHttpListener::Impl::readHead(Conn& c, size_t headEnd, Clock::time_point now) {
    std::string head;  // as handed on: without the 100-continue ask, which is answered here
    size_t body = 0;
    bool sawLength = false;
    bool expectContinue = false;
    size_t at = 0;
    while (at < headEnd) {
        size_t eol = c.in.find("\r\n", at);
        std::string line = c.in.substr(at, eol - at);
        size_t colon = line.find(':');
        bool drop = false;
        // The request line at position 0 is no header, though its target may contain a colon.
        if (at > 0 && colon != std::string::npos) {
            std::string key = trimmed(line.substr(0, colon));
            std::string value = trimmed(line.substr(colon + 1));
            if (equalsNoCase(key, "Content-Length")) {
                // Only plain digits pass, so "+5" is refused. At most 18 of them always fit in 64
                // bits, which keeps stoull from throwing.
                bool digits = !value.empty() && value.size() <= 18 &&
                              value.find_first_not_of("0123456789") == std::string::npos;
                size_t v = digits ? std::stoull(value) : 0;
                // A repeated length is accepted only if it agrees: 5 and 5 pass, 5 and 6 get a
                // 400, as the end of the body would be ambiguous.
                if (!digits || (sawLength && v != body)) {
                    answerNow(c, cannedAnswer(400, "Bad Request"), now);
                    return false;
                }
                if (v > m_limits.maxBody) {
                    m_bodyLog.note(m_name);
                    answerNow(c, cannedAnswer(413, "Payload Too Large"), now);
                    return false;
                }
                body = v;
                sawLength = true;
            } else if (equalsNoCase(key, "Transfer-Encoding")) {
                // Bodies are small and always sized by their senders.
                answerNow(c, cannedAnswer(411, "Length Required"), now);
                return false;
            } else if (equalsNoCase(key, "Expect")) {
                expectContinue = equalsNoCase(value, "100-continue");
                // The header is dropped whatever its value. Left in, the ask would make the
                // library write an interim answer of its own into the output.
                drop = true;
            }
        }
        if (!drop) head += c.in.substr(at, eol + 2 - at);
        at = eol + 2;
    }
    std::string rest = c.in.substr(headEnd);
    c.in = head + rest;
    // Counted on the rebuilt head. A 200-byte head that loses the 22 bytes of "Expect:
    // 100-continue" and its line end becomes 178, and with a body of 50 the request needs 228.
    c.need = head.size() + body;
    // A body that is already here in full needs no go-ahead.
    if (expectContinue && rest.size() < body) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        ssize_t n = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        (void)n;  // a peer that cannot take 24 bytes sends its body after its own wait
    }
    return true;
}

// Skips the workers and starts sending at once. The gathered input is gone afterwards, so callers
// must return without looking at it; the connection itself stays in the table.
void CHttpListener::Impl::answerNow(Conn& c, const std::string& answer, Clock::time_point now) {
    c.in.clear();
    c.in.shrink_to_fit();
    c.out = answer;
    c.sent = 0;
    c.state = State::Writing;
    c.deadline = now + std::chrono::milliseconds(m_limits.writeMs);
    onWritable(c, now);
}

// The request is moved into the job, which then owns all it needs. The Working state keeps the
// connection out of poll until takeDone picks up the answer.
void CHttpListener::Impl::dispatch(uint64_t id, Conn& c) {
    c.state = State::Working;
    char ip[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = htonl(c.peer);
    inet_ntop(AF_INET, &a, ip, sizeof ip);
    std::string in = std::move(c.in);
    c.in.clear();
    m_workers->enqueue(
        [this, id, in = std::move(in), peer = std::string(ip), peerPort = c.peerPort] {
            std::string out;
            CBufferStream stream(in, out, peer, peerPort, m_port);
            m_core.serve(stream);
            {
                // The answer is stored before the wake, so the socket thread finds it when it
                // looks.
                std::lock_guard<std::mutex> lock(m_doneMutex);
                m_done.push_back({id, std::move(out)});
            }
            wake();
        });
}

void CHttpListener::Impl::takeDone(Clock::time_point now) {
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        // Swapping keeps the lock short: workers can go on delivering while the answers are being
        // sent.
        done.swap(m_done);
    }
    for (Done& d : done) {
        auto it = m_conns.find(d.id);
        if (it == m_conns.end() || it->second.state != State::Working) continue;
        // No output means that there is nothing to send, so the connection is closed without an
        // answer.
        if (d.out.empty()) {
            close(d.id);
            continue;
        }
        Conn& c = it->second;
        c.out = std::move(d.out);
        c.sent = 0;
        c.state = State::Writing;
        c.deadline = now + std::chrono::milliseconds(m_limits.writeMs);
        onWritable(c, now);
    }
}

// Sends as much as the socket takes; `sent` keeps the place until poll reports room again. It
// never erases the connection, so a caller's reference stays valid.
void CHttpListener::Impl::onWritable(Conn& c, Clock::time_point now) {
    while (c.sent < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            c.deadline = now;  // a peer that is gone: closed with the deadlines
            c.state = State::Lingering;
            return;
        }
        c.sent += static_cast<size_t>(n);
    }
    // All sent: the peer reads it and closes; what it still sends is dropped.
    ::shutdown(c.fd, SHUT_WR);
    c.out.clear();
    c.out.shrink_to_fit();
    c.state = State::Lingering;
    c.deadline = now + std::chrono::milliseconds(kLingerMs);
}

// The one place where a connection leaves the table, which keeps the descriptor, the peer's count
// and the entry in step. An unknown id is ignored.
void CHttpListener::Impl::close(uint64_t id) {
    auto it = m_conns.find(id);
    if (it == m_conns.end()) return;
    ::close(it->second.fd);
    auto peer = m_perPeer.find(it->second.peer);
    if (peer != m_perPeer.end() && --peer->second == 0) m_perPeer.erase(peer);
    m_conns.erase(it);
}

CHttpListener::CHttpListener(std::string name) : CHttpListener(std::move(name), Limits{}) {}

CHttpListener::CHttpListener(std::string name, const Limits& limits)
    : m_name(std::move(name)), m_limits(limits) {}

CHttpListener::~CHttpListener() {
    stop();
}

// Can be called again to move to another port: the old listener is stopped first, and a fresh Impl
// gets its routes anew. On failure no Impl remains and the port is 0. It shares m_impl with stop
// without a lock, so the two must not run at the same time.
bool CHttpListener::start(uint16_t port, const std::function<void(httplib::Server&)>& routes) {
    stop();
    m_impl = std::make_unique<Impl>(m_name, m_limits);
    if (!m_impl->start(port, routes, m_port)) {
        m_impl.reset();
        m_port = 0;
        return false;
    }
    return true;
}

// Returns only when the socket thread and the workers have ended, so a handler must not call it:
// it would wait for itself.
void CHttpListener::stop() {
    if (!m_impl) return;
    m_impl->stop();
    m_impl.reset();
}

}  // namespace tolvsrv
