#include "net/CConnection.h"

#include <algorithm>

#include "core/CLog.h"

namespace tolvsrv {

CConnection::CConnection(asio::ip::tcp::socket socket, uint32_t id, const char* kind,
                         IFrameHandler& handler)
    : m_socket(std::move(socket)),
      m_gapTimer(m_socket.get_executor()),
      m_id(id),
      m_kind(kind),
      m_handler(handler) {
    asio::error_code ec;
    m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
    m_socket.set_option(asio::socket_base::keep_alive(true), ec);
}

void CConnection::start() {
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
        while (self->m_open) {
            auto frame = self->m_cutter.next();
            if (!frame) break;
            self->m_handler.onFrame(self, *frame);
        }
        if (!self->m_open) return;
        if (self->m_cutter.overflowed()) {
            CLog::line("conn %u (%s): unread backlog over %zu bytes, closing", self->m_id,
                       self->m_kind, CFrameCutter::kMaxBacklog);
            self->close("rst");
            return;
        }
        self->doRead();
    });
}

bool CConnection::send(uint16_t cmd, uint16_t err, const std::string& body) {
    auto bytes = CFrameCutter::encode(cmd, err, body);
    if (!bytes) {
        CLog::line("conn %u (%s): cmd %u body of %zu bytes is too long, not sent", m_id, m_kind,
                   cmd, body.size());
        return false;
    }
    sendRaw(std::move(*bytes));
    return true;
}

void CConnection::sendRaw(std::string bytes) {
    if (!m_open || m_closeAfterWrite) return;
    m_outBytes += bytes.size();
    if (m_outBytes > kMaxUnsent) {
        CLog::line("conn %u (%s): peer reads nothing; %zu bytes unsent, closing", m_id, m_kind,
                   m_outBytes);
        close("rst");
        return;
    }
    m_out.push_back(std::move(bytes));
    doWrite();
}

void CConnection::setSplit(const std::string& mode, int gapMs) {
    m_split = mode == "bytewise"           ? Split::kBytewise
              : mode == "header_then_body" ? Split::kHeaderThenBody
              : mode == "coalesce"         ? Split::kCoalesce
                                           : Split::kNone;
    m_gapMs = std::max(0, gapMs);
}

void CConnection::doWrite() {
    if (m_writing || m_out.empty() || !m_open) return;
    auto self = shared_from_this();
    if (m_split == Split::kCoalesce && !m_coalesced) {
        // gather whatever is sent during the gap into one write
        m_writing = true;
        m_gapTimer.expires_after(std::chrono::milliseconds(m_gapMs));
        m_gapTimer.async_wait([self](asio::error_code) {
            self->m_writing = false;
            if (!self->m_open) return;
            std::string all;
            for (const std::string& b : self->m_out)
                all += b;
            self->m_out.clear();
            self->m_out.push_back(std::move(all));
            self->m_coalesced = true;
            self->doWrite();
        });
        return;
    }
    const std::string& front = m_out.front();
    size_t left = front.size() - m_frontOffset;
    size_t chunk = left;
    if (m_split == Split::kBytewise) chunk = 1;
    if (m_split == Split::kHeaderThenBody && m_frontOffset == 0) {
        chunk = std::min(left, CFrameCutter::kHeader);
    }
    m_writing = true;
    asio::async_write(m_socket, asio::buffer(front.data() + m_frontOffset, chunk),
                      [self](asio::error_code ec, size_t n) {
                          self->m_writing = false;
                          if (!self->m_open) return;
                          if (ec) {
                              self->finish();
                              return;
                          }
                          self->m_frontOffset += n;
                          if (self->m_frontOffset >= self->m_out.front().size()) {
                              self->m_outBytes -= self->m_out.front().size();
                              self->m_out.pop_front();
                              self->m_frontOffset = 0;
                              self->m_coalesced = false;
                          }
                          if (self->m_out.empty() && self->m_closeAfterWrite) {
                              asio::error_code ignored;
                              self->m_socket.shutdown(asio::ip::tcp::socket::shutdown_both,
                                                      ignored);
                              self->finish();
                              return;
                          }
                          if (self->m_split == Split::kNone || self->m_split == Split::kCoalesce ||
                              self->m_gapMs == 0) {
                              self->doWrite();
                              return;
                          }
                          // a pause between the pieces, so the peer reads them apart
                          self->m_writing = true;
                          self->m_gapTimer.expires_after(std::chrono::milliseconds(self->m_gapMs));
                          self->m_gapTimer.async_wait([self](asio::error_code) {
                              self->m_writing = false;
                              if (self->m_open) self->doWrite();
                          });
                      });
}

void CConnection::close(const std::string& how) {
    if (!m_open) return;
    if (how == "rst") {
        asio::error_code ec;
        m_socket.set_option(asio::socket_base::linger(true, 0), ec);
        finish();
        return;
    }
    if (m_writing || !m_out.empty()) {
        m_closeAfterWrite = true;
        return;
    }
    asio::error_code ec;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    finish();
}

void CConnection::finish() {
    if (!m_open) return;
    m_open = false;
    asio::error_code ec;
    m_socket.close(ec);
    m_gapTimer.cancel();
    m_out.clear();
    m_frontOffset = 0;
    m_outBytes = 0;
    auto self = shared_from_this();
    m_handler.onClosed(self);
}

}  // namespace tolvsrv
