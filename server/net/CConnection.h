#pragma once

#include <asio.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/CFrameCutter.h"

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

// One accepted TCP connection, driven by the server's single event loop. Reads are cut into
// frames; writes are queued and sent in order.
class CConnection : public std::enable_shared_from_this<CConnection> {
  public:
    // A peer that stops reading is closed once this much waits to be written to it.
    static constexpr size_t kMaxUnsent = 4 * 1024 * 1024;

    CConnection(asio::ip::tcp::socket socket, uint32_t id, const char* kind,
                IFrameHandler& handler);

    void start();
    // Queues one frame; a body too long for the length field is refused and logged.
    bool send(uint16_t cmd, uint16_t err, const std::string& body);
    void sendRaw(std::string bytes);
    // "fin" closes after pending writes, "rst" resets at once.
    void close(const std::string& how = "fin");

    uint32_t id() const { return m_id; }
    const char* kind() const { return m_kind; }
    bool open() const { return m_open; }
    uint32_t roleid() const { return m_roleid; }
    void setRoleid(uint32_t id) { m_roleid = id; }
    // A connection replaced by a newer one for the same role stays open but is ignored.
    bool detached() const { return m_detached; }
    void setDetached(bool d) { m_detached = d; }
    // How the following writes are cut (tests of the client's frame cutter): "bytewise",
    // "header_then_body" or "coalesce", with a pause of gapMs; anything else writes normally.
    void setSplit(const std::string& mode, int gapMs);
    // Per-connection flags the gateway keeps.
    bool configSent = false;

  private:
    void doRead();
    void doWrite();
    void finish();

    enum class Split { kNone, kBytewise, kHeaderThenBody, kCoalesce };

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_gapTimer;
    Split m_split = Split::kNone;
    int m_gapMs = 0;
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
    bool m_detached = false;
    uint32_t m_roleid = 0;
    char m_buf[4096];
};

}  // namespace tolvsrv
