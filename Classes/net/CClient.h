#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/CONNECTION.h"
#include "net/CWakeup.h"
#include "net/cmsg.h"

// The process-wide network client: TCP connections to the game's servers, framed messages, and
// the dispatch of every received message to the listener registered for its command.
//
// Threads: a connection thread makes connect attempts (and runs the reconnect handler), a network
// thread waits for readiness and moves bytes, a message thread calls the listeners. Locks: the
// connection lock (connections and their buffers) before the message lock (receive queue).
// Listeners run with no client lock held, so they may call sendMessage and connectTo.
//
// Use: addMsgListener for every command, then start(), then connectTo(). stop() once at the end.
class CClient {
  public:
    using MsgListener = std::function<void(const cmsg&)>;
    using ReconnectHandler = std::function<void(int connId)>;

    // connectionState values.
    static constexpr int kConnecting = 0;
    static constexpr int kConnected = 1;
    static constexpr int kUnknown = 2;  // never stored: an id the client does not know
    static constexpr int kDropped = 3;

    struct Settings {
        std::chrono::milliseconds retryPause{2000};       // after every connect attempt
        std::chrono::milliseconds connectTimeout{10000};  // one connect attempt
        std::chrono::milliseconds stopDrain{2000};        // how long stop() keeps writing sends
        bool wakeup = true;  // sendMessage ends the readiness wait at once (else within a frame)
        // Received and not yet dispatched, per connection: past it the link is dropped (and
        // reconnected) rather than the queue growing while the listeners fall behind.
        size_t maxQueuedBytes = 8 * 1024 * 1024;
        // No sockets: every connection is connected at once and sends go nowhere. Frames come
        // only through injectMsg (a recording played back).
        bool offline = false;
    };
    // Sees every frame that came on a connection, on the message thread, just before its
    // listener runs (so in the order the listeners see them).
    using ReceiveTap = std::function<void(const cmsg&)>;

    static CClient& instance();

    CClient();
    explicit CClient(const Settings& settings);
    ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // Only before start().
    void setSettings(const Settings& settings);

    // Queues a connection to a dotted IPv4 address and returns its id at once (ids are 1, 2, ...,
    // never reused). The attempt is made by the connection thread; poll connectionState.
    int connectTo(const char* ip, unsigned short port);
    // kConnecting, kConnected, kDropped, or kUnknown for an id not (or no longer) known.
    int connectionState(int id);
    // Frames msg into the send buffer of a connected id; anything else is dropped. `lock` false
    // only from code already under the connection lock (the reconnect handler).
    void sendMessage(int id, const cmsg& msg, bool lock = true);
    // Takes the connection out for good, connected or waiting to be reconnected.
    void closeConnect(int id);
    // Runs on the connection thread, under the connection lock, when a dropped connection is back:
    // whatever it sends must use sendMessage(..., false).
    void setReconnectHandler(ReconnectHandler handler);

    // Replaces any earlier listener for cmd. Not locked: register everything before start().
    void addMsgListener(int cmd, MsgListener fn);
    // Queues a message the program made itself (conn 0); dispatched like a received one.
    void pushMsg(std::unique_ptr<cmsg> msg);
    // Queues a frame as if it had come on connection msg->conn.
    void injectMsg(std::unique_ptr<cmsg> msg);
    // Only before start().
    void setReceiveTap(ReceiveTap tap);

    void start();
    // Stops the threads: the connection thread first, then the network thread once pending sends
    // are written (for at most stopDrain), then the message thread once the queue is dispatched.
    // The client is not started again.
    void stop();
    // True once stop() has begun (long-running work on the message thread should give up).
    bool isStopping() const { return m_stopping.load(); }
    // While running false; once stopping, true when no connected socket has bytes left to write.
    bool isNetStop();

    // Hexadecimal digests of the string's bytes, two digits per byte.
    static std::string makeMD5(const std::string& text, bool upper);
    static std::string makeSHA256(const std::string& text, bool upper);

  private:
    using ConnPtr = std::unique_ptr<CONNECTION>;

    void connectRoutine();
    void networkRoutine();
    void messageRoutine();

    int openSocket(const sockaddr_in& addr);  // connected non-blocking socket or -1
    void readData(CONNECTION& conn);
    void writeData(CONNECTION& conn);
    void disconnectOne(CONNECTION& conn);
    std::list<ConnPtr>::iterator findPending(int id);
    static size_t queuedSize(const cmsg& msg) { return sizeof(cmsg) + msg.data.size(); }
    bool onOwnThread() const;

    Settings m_settings;

    std::mutex m_connMutex;  // the connection lock
    std::condition_variable m_connCond;
    int m_lastConnId = 0;
    std::list<ConnPtr> m_pending;
    std::map<int, ConnPtr> m_connections;
    ReconnectHandler m_reconnectHandler;
    std::chrono::steady_clock::time_point m_drainDeadline;

    std::mutex m_msgMutex;  // the message lock
    std::condition_variable m_msgCond;
    std::deque<std::unique_ptr<cmsg>> m_msgQueue;
    std::map<int, size_t> m_queuedBytes;  // by connection id, of the messages in m_msgQueue
    std::map<int, MsgListener> m_listeners;
    ReceiveTap m_tap;

    CWakeup m_wakeup;

    std::atomic<bool> m_connRunning{false};
    std::atomic<bool> m_netRunning{false};
    std::atomic<bool> m_msgRunning{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_connThread;
    std::thread m_netThread;
    std::thread m_msgThread;
};
