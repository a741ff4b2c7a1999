#pragma once

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/CFrameCutter.h"
#include "net/COutputBudget.h"
#include "net/IWriteShaper.h"

namespace tolvsrv {

class CConnection;
using ConnectionPtr = std::shared_ptr<CConnection>;

// What a listener's owner does with the frames and the end of each connection.
class IFrameHandler {
  public:
    virtual ~IFrameHandler() = default;
    virtual void onFrame(const ConnectionPtr& conn, Frame& frame) = 0;
    virtual void onClosed(const ConnectionPtr& conn) = 0;
};

// What the module serving a connection keeps about it (the gateway's session, the game
// server's seat). The transport only asks it for the role, for logs and test faults, and
// whether sends to it are dropped.
class IConnContext {
  public:
    virtual ~IConnContext() = default;
    // The role this connection speaks for; 0 before a login.
    virtual uint32_t roleid() const { return 0; }
    // A connection replaced by a newer one for the same role stays open but is ignored.
    virtual bool detached() const { return false; }
};

// One accepted TCP connection, driven by the server's single event loop. Reads are cut into
// frames; writes are queued and sent in order. A peer cannot make the server hold more than
// a few megabytes for it, nor keep the loop to itself: frames are handled a few at a time,
// asks beyond a steady rate close the connection, and reading stops while the peer leaves
// our answers unread.
class CConnection : public std::enable_shared_from_this<CConnection> {
  public:
    // A peer that stops reading is closed once this much waits to be written to it.
    static constexpr size_t kMaxUnsent = 4 * 1024 * 1024;
    // Past this much unsent, its frames wait in the socket until it reads again.
    static constexpr size_t kReadPause = 256 * 1024;
    // Frames handled per turn before the other connections get theirs.
    static constexpr int kFramesPerTurn = 16;
    // Frames a peer may send: a steady rate and a burst on top. A player asks a few times a
    // second; only a flood comes near.
    static constexpr double kFramesPerSecond = 200;
    static constexpr double kFrameBurst = 1000;
    // A peer whose reading stays paused this long reads nothing at all: closed.
    static constexpr std::chrono::seconds kStalledClose{30};

    // The budget is shared by the listener's connections; null for none.
    CConnection(asio::ip::tcp::socket socket, uint32_t id, const char* kind, IFrameHandler& handler,
                std::shared_ptr<COutputBudget> budget = nullptr);
    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;
    // Connections alive in the process, each holding a descriptor.
    static int live() { return s_live.load(); }

    void start();
    // Queues one frame; a body too long for the length field is refused and logged.
    bool send(uint16_t cmd, uint16_t err, const std::string& body);
    void sendRaw(std::string bytes);
    // "fin" closes after pending writes, "rst" resets at once.
    void close(const std::string& how = "fin");

    uint32_t id() const { return m_id; }
    const char* kind() const { return m_kind; }
    bool open() const { return m_open; }
    size_t unsent() const { return m_outBytes; }

    // The module's own state for this connection; null until it sets one.
    IConnContext* context() const { return m_context.get(); }
    template <class T>
    T* context() const {
        return dynamic_cast<T*>(m_context.get());
    }
    // The context of type T, made on first use (replacing one of another type).
    template <class T>
    T& ensureContext() {
        T* have = context<T>();
        if (have) return *have;
        auto made = std::make_unique<T>();
        have = made.get();
        m_context = std::move(made);
        return *have;
    }
    void setContext(std::unique_ptr<IConnContext> context) { m_context = std::move(context); }

    // The context's answers: 0 and false while it has none.
    uint32_t roleid() const { return m_context ? m_context->roleid() : 0; }
    bool detached() const { return m_context && m_context->detached(); }

    // How the following writes are cut (tests); null writes each frame whole.
    void setShaper(std::unique_ptr<IWriteShaper> shaper);

  private:
    void doRead();
    void handleFrames();
    bool takeFrameToken();
    void doWrite();
    void writeFront();
    void afterWrite(size_t n);
    void finish();

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_gapTimer;
    asio::steady_timer m_stallTimer;
    std::unique_ptr<IWriteShaper> m_shaper;
    std::shared_ptr<COutputBudget> m_budget;
    size_t m_frontOffset = 0;
    bool m_coalesced = false;
    uint32_t m_id;
    const char* m_kind;
    IFrameHandler& m_handler;
    CFrameCutter m_cutter;
    std::deque<std::string> m_out;
    size_t m_outBytes = 0;
    bool m_writing = false;
    bool m_open = true;
    bool m_closeAfterWrite = false;
    bool m_readPaused = false;
    double m_tokens = kFrameBurst;
    std::chrono::steady_clock::time_point m_tokensAt;
    std::unique_ptr<IConnContext> m_context;
    char m_buf[4096];
    static std::atomic<int> s_live;
};

}  // namespace tolvsrv
