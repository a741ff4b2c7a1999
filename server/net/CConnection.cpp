/*
 * Runs one socket's reads and writes as chains of callbacks on its executor. Bytes go from doRead
 * into the frame cutter, and handleFrames passes whole frames to the handler until none is left
 * and then reads again, so one read is pending at a time. Sends join m_out, which doWrite,
 * writeFront and afterWrite empty in order, with m_writing keeping a second write from starting.
 * The callbacks hold a shared pointer to the connection and check m_open before going on. Errors
 * and closes end in finish, which tells the handler once.
 */
#include "net/CConnection.h"

#include <algorithm>

#include "core/CLog.h"

namespace tolvsrv {

std::atomic<int> CConnection::s_live{0};

CConnection::CConnection(asio::ip::tcp::socket socket, uint32_t id, const char* kind,
                         IFrameHandler& handler, std::shared_ptr<COutputBudget> budget)
    : m_socket(std::move(socket)),
      m_gapTimer(m_socket.get_executor()),
      m_stallTimer(m_socket.get_executor()),
      m_budget(std::move(budget)),
      m_id(id),
      m_kind(kind),
      m_handler(handler),
      m_tokensAt(std::chrono::steady_clock::now()) {
    asio::error_code ec;
    m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
    m_socket.set_option(asio::socket_base::keep_alive(true), ec);
    ++s_live;
}

CConnection::~CConnection() {
    --s_live;
}

void CConnection::start() {
    // shared_from_this needs a shared_ptr that already owns the object, so this cannot move into
    // the constructor.
    if (m_budget) m_budget->join(shared_from_this());
    doRead();
}

void CConnection::doRead() {
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_buf), [self](asio::error_code ec, size_t n) {
        if (!self->m_open) return;
        if (ec) {
            self->finish();
            return;
        }
        self->m_cutter.feed(self->m_buf, n);
        self->handleFrames();
    });
}

void CConnection::handleFrames() {
    auto self = shared_from_this();
    // m_open is tested before each frame because the handler may close the connection while taking
    // one.
    for (int handled = 0; m_open; ++handled) {
        if (m_outBytes > kReadPause) {
            // the rest waits in the socket until the peer takes our answers
            m_readPaused = true;
            m_stallTimer.expires_after(kStalledClose);
            m_stallTimer.async_wait([self](asio::error_code ec) {
                if (ec || !self->m_open || !self->m_readPaused) return;
                CLog::limited("conn %u (%s): peer has read nothing for %llds; closing", self->m_id,
                              self->m_kind, static_cast<long long>(kStalledClose.count()));
                self->close("rst");
            });
            return;
        }
        // With 17 whole frames buffered, 16 are handled now and the last in a posted turn, behind
        // the handlers already queued.
        if (handled == kFramesPerTurn) {
            asio::post(m_socket.get_executor(), [self] {
                if (self->m_open) self->handleFrames();
            });
            return;
        }
        auto frame = m_cutter.next();
        if (!frame) break;
        if (!takeFrameToken()) {
            CLog::limited("conn %u (%s): more than %.0f frames a second; closing", m_id, m_kind,
                          kFramesPerSecond);
            close("rst");
            return;
        }
        m_handler.onFrame(self, *frame);
    }
    if (!m_open) return;
    if (m_cutter.overflowed()) {
        CLog::limited("conn %u (%s): unread backlog over %zu bytes, closing", m_id, m_kind,
                      CFrameCutter::kMaxBacklog);
        close("rst");
        return;
    }
    doRead();
}

// A token bucket: it starts with 1000, gains 200 a second up to that cap, and each frame takes
// one. With 0.4 left, 10 ms add 2, so the frame passes and 1.4 remain; from zero the next token
// takes 5 ms.
bool CConnection::takeFrameToken() {
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - m_tokensAt).count();
    m_tokensAt = now;
    m_tokens = std::min(kFrameBurst, m_tokens + elapsed * kFramesPerSecond);
    if (m_tokens < 1) return false;
    m_tokens -= 1;
    return true;
}

bool CConnection::send(uint16_t cmd, uint16_t err, const std::string& body) {
    auto bytes = CFrameCutter::encode(cmd, err, body);
    if (!bytes) {
        CLog::line("conn %u (%s): cmd %u body of %zu bytes is too long, not sent", m_id, m_kind,
                   cmd, body.size());
        return false;
    }
    sendRaw(std::move(*bytes));
    // True says only that the frame could be encoded; sendRaw still drops it if the connection is
    // closed or closing.
    return true;
}

void CConnection::sendRaw(std::string bytes) {
    if (!m_open || m_closeAfterWrite) return;
    // m_outBytes counts the front entry in full until its last byte is written, so a partly
    // written one weighs its whole size.
    if (m_outBytes + bytes.size() > kMaxUnsent) {
        CLog::limited("conn %u (%s): peer reads nothing; %zu bytes unsent, closing", m_id, m_kind,
                      m_outBytes);
        close("rst");
        return;
    }
    m_outBytes += bytes.size();
    if (m_budget) m_budget->charge(bytes.size());
    m_out.push_back(std::move(bytes));
    doWrite();
    if (m_budget) m_budget->enforce();
}

void CConnection::setShaper(std::unique_ptr<IWriteShaper> shaper) {
    m_shaper = std::move(shaper);
}

void CConnection::doWrite() {
    if (m_writing || m_out.empty() || !m_open) return;
    if (m_shaper && m_shaper->coalesce() && !m_coalesced) {
        // gather whatever is sent during the gap into one write
        auto self = shared_from_this();
        // Set although nothing is being written yet, so that sends during the gap only queue and
        // do not start a write of their own.
        m_writing = true;
        m_gapTimer.expires_after(m_shaper->gap());
        m_gapTimer.async_wait([self](asio::error_code) {
            self->m_writing = false;
            if (!self->m_open) return;
            std::string all;
            for (const std::string& b : self->m_out)
                all += b;
            self->m_out.clear();
            self->m_out.push_back(std::move(all));
            // Lets the merged entry past the gap branch in doWrite; afterWrite clears it once that
            // entry is gone, so later frames get a gap of their own.
            self->m_coalesced = true;
            self->doWrite();
        });
        return;
    }
    writeFront();
}

void CConnection::writeFront() {
    const std::string& front = m_out.front();
    size_t left = front.size() - m_frontOffset;
    size_t chunk =
        m_shaper ? std::clamp<size_t>(m_shaper->piece(m_frontOffset, left), 1, left) : left;
    m_writing = true;
    auto self = shared_from_this();
    // The buffer points into the string held by the deque, which stays in place when push_back
    // adds more behind it.
    asio::async_write(m_socket, asio::buffer(front.data() + m_frontOffset, chunk),
                      [self](asio::error_code ec, size_t n) {
                          self->m_writing = false;
                          if (!self->m_open) return;
                          if (ec) {
                              self->finish();
                              return;
                          }
                          self->afterWrite(n);
                      });
}

void CConnection::afterWrite(size_t n) {
    m_frontOffset += n;
    if (m_frontOffset >= m_out.front().size()) {
        size_t done = m_out.front().size();
        m_outBytes -= done;
        if (m_budget) m_budget->release(done);
        m_out.pop_front();
        m_frontOffset = 0;
        m_coalesced = false;
    }
    if (m_out.empty() && m_closeAfterWrite) {
        asio::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        finish();
        return;
    }
    auto self = shared_from_this();
    // Resumes at 128 KiB, half the mark that pauses, so a queue hovering near 256 KiB does not
    // keep switching reading on and off.
    if (m_readPaused && m_outBytes <= kReadPause / 2) {
        m_readPaused = false;
        m_stallTimer.cancel();
        // not from inside this write's completion: the frames it handles write again
        asio::post(m_socket.get_executor(), [self] {
            if (self->m_open) self->handleFrames();
        });
    }
    if (!m_shaper || m_shaper->coalesce() || m_shaper->gap().count() == 0) {
        doWrite();
        return;
    }
    // a pause between the pieces, so the peer reads them apart
    m_writing = true;
    m_gapTimer.expires_after(m_shaper->gap());
    m_gapTimer.async_wait([self](asio::error_code) {
        self->m_writing = false;
        if (self->m_open) self->doWrite();
    });
}

void CConnection::close(const std::string& how) {
    if (!m_open) return;
    if (how == "rst") {
        // A linger of zero makes the close in finish send a reset and discard what the kernel
        // still holds unsent.
        asio::error_code ec;
        m_socket.set_option(asio::socket_base::linger(true, 0), ec);
        finish();
        return;
    }
    if (m_writing || !m_out.empty()) {
        // From here sendRaw drops new bytes, and afterWrite finishes once the queue is empty. A
        // later "rst" can still cut this short, as m_open stays true.
        m_closeAfterWrite = true;
        return;
    }
    asio::error_code ec;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    finish();
}

void CConnection::finish() {
    if (!m_open) return;
    // Cleared first, so that callbacks still to come, and a close called from within onClosed, do
    // nothing more.
    m_open = false;
    asio::error_code ec;
    m_socket.close(ec);
    m_gapTimer.cancel();
    m_stallTimer.cancel();
    m_out.clear();
    m_frontOffset = 0;
    if (m_budget) {
        // Gives back the charge for entries not fully written; afterWrite has already released the
        // finished ones.
        m_budget->release(m_outBytes);
        m_budget->leave(m_id);
    }
    m_outBytes = 0;
    auto self = shared_from_this();
    m_handler.onClosed(self);
}

}  // namespace tolvsrv
