/*
 * Keeps TCP connections by id and carries framed messages over them with three threads. The
 * connection thread opens sockets for entries of m_pending and moves them to m_connections; the
 * network thread polls those, cuts received bytes into messages and sends what sendMessage()
 * buffered; the message thread hands queued messages to the listener of their cmd. A lost link
 * returns to m_pending under its old id and is retried. m_connMutex guards both connection
 * containers, m_msgMutex the message queue and its byte counts; where both are held, m_connMutex
 * is taken first.
 */
#include "net/CClient.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/Log.h"

namespace {

// Also the longest a buffered message waits for the next poll when the wakeup setting is off,
// because sendMessage() then leaves the network thread asleep.
constexpr long kFrameWaitNs = 16666000;  // one frame at 60 per second
constexpr size_t kReadChunk = 1024;
constexpr auto kIdleWait = std::chrono::seconds(1);
constexpr int kConnectSliceMs = 50;  // how often a connect attempt looks at the run flag

// Processor time used by the whole process, not wall time: it hardly advances while the threads
// sleep, so differences between log lines are not latencies.
long processorClock() {
    return static_cast<long>(std::clock());
}

std::string hexDigest(const std::string& text, const EVP_MD* md, bool upper) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest gives an empty string, which callers can tell from a real result because
    // that has two characters per byte.
    if (EVP_Digest(text.data(), text.size(), digest, &size, md, nullptr) != 1) {
        engine::log("Digest %s failed", EVP_MD_get0_name(md));
        return std::string();
    }
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0x3F gives 3 and then F, or f in lower case.
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace

CClient& CClient::instance() {
    static CClient client;
    return client;
}

// Logging once here makes the log's own statics older than the singleton, so they are still
// alive when its destructor stops the threads at process exit.
CClient::CClient() {
    engine::log("Network client created");
}

CClient::CClient(const Settings& settings) : m_settings(settings) {
    engine::log("Network client created");
}

CClient::~CClient() {
    stop();
    // A stop() called by a listener could not wait for the message thread itself.
    if (m_msgThread.joinable() && m_msgThread.get_id() != std::this_thread::get_id())
        m_msgThread.join();
    // Still joinable here means the destructor runs on the message thread itself. It cannot join
    // itself, and destroying a joinable std::thread would end the process through std::terminate.
    if (m_msgThread.joinable()) m_msgThread.detach();
}

void CClient::setSettings(const Settings& settings) {
    // The threads read m_settings without a common lock, so it has to stay unchanged once they
    // run.
    if (m_started) {
        engine::log("Client settings ignored: already started");
        return;
    }
    m_settings = settings;
}

// Returns at once with a new id; the connection itself is made later by connectRoutine(), and
// callers follow it through connectionState(). An id is used up even for a bad address, so ids are
// not reused after a failure.
int CClient::connectTo(const char* ip, unsigned short port) {
    auto conn = std::make_unique<CONNECTION>();
    conn->addr.sin_family = AF_INET;
    conn->addr.sin_port = htons(port);
    const bool valid = ip != nullptr && inet_pton(AF_INET, ip, &conn->addr.sin_addr) == 1;

    std::lock_guard<std::mutex> lock(m_connMutex);
    conn->id = ++m_lastConnId;
    const int id = conn->id;
    if (!valid) {
        // Same outcome as a first attempt that fails: the id reads as unknown.
        engine::log("Conn %d: not an IPv4 address: %s", id, ip ? ip : "(null)");
        return id;
    }
    // Offline mode reports the connection as established without opening a socket; sendMessage()
    // then drops whatever is sent on it.
    if (m_settings.offline) {
        conn->state = kConnected;
        m_connections[id] = std::move(conn);
        return id;
    }
    // New connections go to the front, while dropped ones are appended by networkRoutine(), so a
    // fresh request is tried before waiting reconnects when the next walk begins.
    m_pending.push_front(std::move(conn));
    m_connCond.notify_all();
    return id;
}

// Looks in both containers, since an entry waiting for its first or next attempt lives in
// m_pending. An id found in neither was refused, failed its first attempt or was closed.
int CClient::connectionState(int id) {
    std::lock_guard<std::mutex> lock(m_connMutex);
    auto it = m_connections.find(id);
    if (it != m_connections.end()) return it->second->state;
    auto p = findPending(id);
    if (p != m_pending.end()) return (*p)->state;
    return kUnknown;
}

// Pass lock as false only when the calling thread already holds m_connMutex, as a reconnect
// handler does; locking it twice would deadlock. The message is only encoded into the send buffer
// here, and the network thread does the sending. An id that is not in m_connections, including one
// still connecting, drops the message without a log line.
void CClient::sendMessage(int id, const cmsg& msg, bool lock) {
    std::unique_lock<std::mutex> guard(m_connMutex, std::defer_lock);
    if (lock) guard.lock();
    auto it = m_connections.find(id);
    if (it == m_connections.end() || m_settings.offline) return;
    if (!CFrameCodec::encode(msg, it->second->sendBuf)) {
        engine::log("Refused msg[%u] on conn %d: body of %zu bytes is over %zu", msg.cmd, id,
                    msg.data.size(), CFrameCodec::kMaxBody);
        return;
    }
    if (lock) guard.unlock();
    // Cuts the network thread's poll short so that it sees the new unsent bytes now; without it
    // they go out after the current wait, at most about 17 ms later.
    if (m_settings.wakeup) m_wakeup.signal();
}

// Unsent bytes are discarded with the entry. If an attempt for this id is running, erasing the
// pending entry is enough: connectRoutine() looks the id up again afterwards and closes the new
// socket.
void CClient::closeConnect(int id) {
    std::lock_guard<std::mutex> lock(m_connMutex);
    auto it = m_connections.find(id);
    if (it != m_connections.end()) {
        engine::log("Close conn %d begin.", id);
        it->second->closeSocket();
        m_connections.erase(it);
        engine::log("Close conn %d finish.", id);
        return;
    }
    // A dropped one waiting for its next attempt must not come back either.
    auto p = findPending(id);
    if (p != m_pending.end()) {
        engine::log("Close conn %d begin.", id);
        m_pending.erase(p);
        engine::log("Close conn %d finish.", id);
    }
}

// The handler runs on the connection thread with m_connMutex held. It must send with lock set to
// false and must not call connectTo(), closeConnect() or connectionState(), which take that mutex
// themselves.
void CClient::setReconnectHandler(ReconnectHandler handler) {
    std::lock_guard<std::mutex> lock(m_connMutex);
    m_reconnectHandler = std::move(handler);
}

// A later listener for the same cmd replaces the earlier one. The message thread looks this map up
// without a lock, so registration belongs before start().
void CClient::addMsgListener(int cmd, MsgListener fn) {
    m_listeners[cmd] = std::move(fn);
}

void CClient::pushMsg(std::unique_ptr<cmsg> msg) {
    if (!msg) return;
    // Connection 0 marks a local message: messageRoutine() neither shows it to the receive tap nor
    // takes it off a connection's byte count.
    msg->conn = 0;
    // Read before the move, because msg is empty by the time the log line needs it.
    const unsigned cmd = msg->cmd;
    {
        std::lock_guard<std::mutex> lock(m_msgMutex);
        m_msgQueue.push_back(std::move(msg));
    }
    engine::log("pushMsg msg[%u]", cmd);
    m_msgCond.notify_one();
}

// Unlike pushMsg(), keeps the conn value the caller set, so a nonzero one reaches the receive tap
// as if it had come from the network.
void CClient::injectMsg(std::unique_ptr<cmsg> msg) {
    if (!msg) return;
    {
        std::lock_guard<std::mutex> lock(m_msgMutex);
        m_msgQueue.push_back(std::move(msg));
    }
    m_msgCond.notify_one();
}

void CClient::setReceiveTap(ReceiveTap tap) {
    // The message thread reads m_tap without a lock, which works because it cannot change once
    // started.
    if (m_started) {
        engine::log("Client receive tap ignored: already started");
        return;
    }
    m_tap = std::move(tap);
}

void CClient::start() {
    // The exchange lets one caller through even when several race. stop() leaves the flag set, so
    // a stopped client does not start again.
    if (m_started.exchange(true)) return;
    // The flags go up before the threads exist, because each routine leaves its loop as soon as it
    // finds its flag down.
    m_connRunning = true;
    m_netRunning = true;
    m_msgRunning = true;
    m_connThread = std::thread(&CClient::connectRoutine, this);
    m_netThread = std::thread(&CClient::networkRoutine, this);
    m_msgThread = std::thread(&CClient::messageRoutine, this);
}

bool CClient::onOwnThread() const {
    const auto self = std::this_thread::get_id();
    return self == m_connThread.get_id() || self == m_netThread.get_id();
}

// Stops the threads in the order data flows: first no new connections, then the network thread
// sends what is left, then the message thread dispatches what was received. A call before start()
// or after a finished stop returns at once. A listener may call it; the message thread then is not
// joined here but in the destructor.
void CClient::stop() {
    if (!m_connRunning || !m_netRunning || !m_msgRunning) return;
    if (onOwnThread()) {
        // The connection and network threads run it under the connection lock: it would deadlock.
        engine::log("Client stop refused on a client thread");
        return;
    }
    // A second caller returns immediately and does not wait for the first one to finish.
    if (m_stopping.exchange(true)) return;

    {
        // The flag changes under the lock so that the connection thread cannot test it, miss the
        // notification and then sleep through its whole wait.
        std::lock_guard<std::mutex> lock(m_connMutex);
        m_connRunning = false;
    }
    m_connCond.notify_all();
    m_connThread.join();

    {
        std::lock_guard<std::mutex> lock(m_connMutex);
        // The deadline is set before the flag falls, since isNetStop() compares against it as soon
        // as m_netRunning is false.
        m_drainDeadline = std::chrono::steady_clock::now() + m_settings.stopDrain;
        m_netRunning = false;
    }
    m_wakeup.signal();
    m_netThread.join();

    {
        std::lock_guard<std::mutex> lock(m_msgMutex);
        m_msgRunning = false;
    }
    m_msgCond.notify_all();
    if (m_msgThread.get_id() != std::this_thread::get_id()) m_msgThread.join();

    std::lock_guard<std::mutex> lock(m_connMutex);
    for (auto& entry : m_connections)
        disconnectOne(*entry.second);
    m_connections.clear();
    m_pending.clear();
}

// Tells the network loop whether to end. While running the answer is no; after stop() it turns yes
// once connected links have nothing left to send or the drain deadline has passed.
bool CClient::isNetStop() {
    std::lock_guard<std::mutex> lock(m_connMutex);
    if (m_netRunning) return false;
    size_t unsent = 0;
    for (const auto& entry : m_connections)
        if (entry.second->state == kConnected) unsent += entry.second->unsent();
    if (unsent == 0) return true;
    // A peer that stopped reading must not hold the stop up for ever.
    if (std::chrono::steady_clock::now() >= m_drainDeadline) {
        engine::log("Client stop: %zu unsent bytes dropped", unsent);
        return true;
    }
    return false;
}

// The caller must hold m_connMutex, and the iterator is good only until that lock is released,
// since closeConnect() may erase the entry.
std::list<CClient::ConnPtr>::iterator CClient::findPending(int id) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if ((*it)->id == id) return it;
    return m_pending.end();
}

// Returns a connected non-blocking socket that the caller owns, or -1 with nothing left open.
// Called without m_connMutex, because it can block for the whole connectTimeout.
int CClient::openSocket(const sockaddr_in& addr) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        engine::log("Socket failed: %s", std::strerror(errno));
        return -1;
    }
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors end the attempt at
    // once.
    if (rc < 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    if (rc < 0) {
        // Wait in slices so that stop() is not held up by an unreachable host.
        const auto deadline = std::chrono::steady_clock::now() + m_settings.connectTimeout;
        bool ready = false;
        while (m_connRunning && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLOUT, 0};
            const int r = poll(&p, 1, kConnectSliceMs);
            if (r > 0) {
                ready = true;
                break;
            }
            if (r < 0 && errno != EINTR) break;
        }
        // A socket also turns writable when its connect fails, so readiness alone proves nothing;
        // SO_ERROR holds the actual result.
        int soErr = 0;
        socklen_t len = sizeof soErr;
        if (!ready || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) < 0 || soErr != 0) {
            close(fd);
            return -1;
        }
    }
    // Asks are small and latency matters more than packet count.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void CClient::connectRoutine() {
    std::unique_lock<std::mutex> lock(m_connMutex);
    while (m_connRunning) {
        while (m_pending.empty() && m_connRunning)
            m_connCond.wait_for(lock, kIdleWait);
        if (!m_connRunning) break;

        // Ids are collected instead of iterators because the lock is released during each attempt
        // and the list may change meanwhile. Entries added during the walk wait for the next one.
        std::vector<int> walk;
        for (const auto& c : m_pending)
            walk.push_back(c->id);
        for (int id : walk) {
            if (!m_connRunning) break;
            auto it = findPending(id);
            if (it == m_pending.end()) continue;  // closed meanwhile
            // Copied out, since the entry may be erased while the lock is released.
            const sockaddr_in addr = (*it)->addr;

            // The attempt runs without the lock: state queries and sends go on meanwhile.
            lock.unlock();
            const int fd = openSocket(addr);
            lock.lock();

            it = findPending(id);
            if (it == m_pending.end()) {
                if (fd >= 0) close(fd);  // closed during the attempt
            } else if (fd >= 0) {
                ConnPtr conn = std::move(*it);
                m_pending.erase(it);
                // Remembered before the state is overwritten: only a link that had been up and was
                // dropped calls the reconnect handler, not a first connect.
                const int previous = conn->state;
                conn->sock = fd;
                conn->state = kConnected;
                m_connections[id] = std::move(conn);
                // Makes the network thread rebuild its poll list, so the new socket is watched
                // without waiting out the current poll.
                m_wakeup.signal();
                if (previous == kDropped && m_reconnectHandler) m_reconnectHandler(id);
            } else if ((*it)->state == kConnecting) {
                engine::log("Conn %d: connect failed", id);
                m_pending.erase(it);
            }
            // The pause is a timed wait: it releases the lock and stop() cuts it short.
            m_connCond.wait_for(lock, m_settings.retryPause, [this] { return !m_connRunning; });
        }
    }
}

void CClient::networkRoutine() {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    while (!isNetStop()) {
        fds.clear();
        ids.clear();
        // The wake-up descriptor takes slot 0, so the connection in ids[i] belongs to fds[i + 1].
        fds.push_back(pollfd{m_wakeup.fd(), POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(m_connMutex);
            for (const auto& entry : m_connections) {
                const CONNECTION& c = *entry.second;
                // POLLOUT is requested only with bytes to send; an idle socket is nearly always
                // writable and would make every poll return at once.
                const short events = static_cast<short>(POLLIN | (c.unsent() ? POLLOUT : 0));
                fds.push_back(pollfd{c.sock, events, 0});
                ids.push_back(entry.first);
            }
        }
        // With no connection this is the idle sleep, cut short by the wake-up.
        timespec wait{0, kFrameWaitNs};
        const int ready = ppoll(fds.data(), fds.size(), &wait, nullptr);
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) m_wakeup.drain();

        std::lock_guard<std::mutex> lock(m_connMutex);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto it = m_connections.find(ids[i]);
            if (it == m_connections.end()) continue;
            CONNECTION& c = *it->second;
            const pollfd& p = fds[i + 1];
            // The lock was free during the poll, so the id may since have been closed or given
            // another socket; results for the old descriptor must not be applied to it.
            if (c.sock != p.fd) continue;
            // Hang-ups and errors also go through recv(), which reports the cause and lets bytes
            // that arrived before the end be read first.
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) readData(c);
            if (c.sock >= 0 && (p.revents & POLLOUT)) writeData(c);
            if (c.sock >= 0 && (p.revents & POLLNVAL)) disconnectOne(c);
            if (c.state == kDropped) {
                // The whole object moves, id included, so callers keep using the same id after the
                // reconnect. The loop runs over ids and not over the map, which makes the erase
                // harmless to it.
                m_pending.push_back(std::move(it->second));
                m_connections.erase(it);
                m_connCond.notify_all();
            }
        }
    }
}

// Takes at most one chunk per call; bytes left in the socket make the next poll return
// immediately. Runs with m_connMutex held.
void CClient::readData(CONNECTION& conn) {
    char buf[kReadChunk];
    ssize_t n;
    do {
        n = recv(conn.sock, buf, sizeof buf, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
        engine::log("Conn %d lost: %s", conn.id, n == 0 ? "closed by peer" : std::strerror(errno));
        disconnectOne(conn);
        return;
    }
    conn.recvBuf.feed(buf, static_cast<size_t>(n));

    std::vector<std::unique_ptr<cmsg>> cut;
    // One read may complete several messages or none; an unfinished one stays in recvBuf until
    // later bytes complete it.
    for (;;) {
        auto msg = std::make_unique<cmsg>();
        if (!conn.recvBuf.next(*msg)) break;
        msg->conn = conn.id;
        cut.push_back(std::move(msg));
    }
    if (cut.empty()) return;
    bool over = false;
    {
        // Logged once queued, so a reader of the log knows the message is in the queue.
        std::lock_guard<std::mutex> lock(m_msgMutex);
        size_t& queued = m_queuedBytes[conn.id];
        for (auto& msg : cut) {
            // The limit counts per connection what is queued but not yet taken by the message
            // thread. With a limit of 1000 and 900 queued, a message of 100 still fits, while one
            // of 150 makes 1050 and ends the loop, so the messages cut after it are not queued
            // either.
            if (queued + queuedSize(*msg) > m_settings.maxQueuedBytes) {
                over = true;
                break;
            }
            queued += queuedSize(*msg);
            const unsigned cmd = msg->cmd;
            m_msgQueue.push_back(std::move(msg));
            engine::log("[%d]@@@@@@@@@@@@@@%ldRead msg[%u]", conn.id, processorClock(), cmd);
        }
    }
    m_msgCond.notify_one();
    if (over) {
        // what the server sent past this is lost; the reconnect handler asks for the state anew
        engine::log("Conn %d: over %zu bytes received and not yet handled; dropping the link",
                    conn.id, m_settings.maxQueuedBytes);
        disconnectOne(conn);
    }
}

// Sends until the buffer is empty or the socket takes no more; the rest stays buffered, which
// makes networkRoutine() ask for POLLOUT again.
void CClient::writeData(CONNECTION& conn) {
    while (conn.unsent() > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the process.
        const ssize_t n = send(conn.sock, conn.sendBuf.data() + conn.sendHead, conn.unsent(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            conn.consumeSent(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return;  // next cycle
        engine::log("Conn %d lost: %s", conn.id, std::strerror(errno));
        disconnectOne(conn);
    }
}

// Only marks the link as dropped; moving it to m_pending is left to networkRoutine(), so that
// readData() and writeData() keep a valid reference. Both buffers are emptied because half a
// message from the old link would garble the stream of the next one.
void CClient::disconnectOne(CONNECTION& conn) {
    if (conn.sock < 0) return;
    conn.closeSocket();
    conn.recvBuf.clear();
    conn.sendBuf.clear();
    conn.sendHead = 0;
    conn.state = kDropped;
}

void CClient::messageRoutine() {
    std::unique_lock<std::mutex> lock(m_msgMutex);
    for (;;) {
        while (m_msgQueue.empty() && m_msgRunning)
            m_msgCond.wait(lock);
        if (m_msgQueue.empty()) break;  // stopping, and everything queued was dispatched
        std::unique_ptr<cmsg> msg = std::move(m_msgQueue.front());
        m_msgQueue.pop_front();
        if (msg->conn) {
            auto q = m_queuedBytes.find(msg->conn);
            if (q != m_queuedBytes.end()) {
                // Capped at the recorded count, because a message from injectMsg() can carry a
                // connection id without having been added; a plain subtraction would wrap around
                // below zero.
                q->second -= std::min(q->second, queuedSize(*msg));
                if (q->second == 0) m_queuedBytes.erase(q);
            }
        }
        // Released while the tap and listener run, so a listener can call pushMsg() and a slow one
        // does not hold up the network thread.
        lock.unlock();

        const unsigned cmd = msg->cmd;
        engine::log("###########%ld Recv msg[%u]", processorClock(), cmd);
        if (m_tap && msg->conn != 0) m_tap(*msg);
        auto it = m_listeners.find(cmd);
        if (it != m_listeners.end() && it->second)
            it->second(*msg);
        else
            engine::log("No such cmd[%u]\n", cmd);
        // Freed before the lock is taken again, which keeps the release of a large body out of the
        // locked section.
        msg.reset();

        lock.lock();
    }
}

// Gives 32 hex digits for MD5, where makeSHA256() gives 64; both return an empty string if the
// digest fails.
std::string CClient::makeMD5(const std::string& text, bool upper) {
    return hexDigest(text, EVP_md5(), upper);
}

std::string CClient::makeSHA256(const std::string& text, bool upper) {
    return hexDigest(text, EVP_sha256(), upper);
}
