#include "net/CListener.h"

#include "core/CLog.h"

namespace tolvsrv {

std::atomic<uint32_t> CListener::s_nextId{1};

CListener::CListener(asio::io_context& io, const char* kind, IFrameHandler& handler)
    : m_acceptor(io), m_kind(kind), m_handler(handler) {}

bool CListener::listen(uint16_t port) {
    asio::error_code ec;
    asio::ip::tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
    m_acceptor.open(ep.protocol(), ec);
    if (!ec) m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) m_acceptor.bind(ep, ec);
    if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        CLog::line("%s: cannot listen on 127.0.0.1:%u: %s", m_kind, port, ec.message().c_str());
        asio::error_code ignored;
        m_acceptor.close(ignored);
        return false;
    }
    m_port = m_acceptor.local_endpoint().port();
    doAccept();
    return true;
}

void CListener::stop() {
    asio::error_code ec;
    m_acceptor.close(ec);
}

bool CListener::setMode(const std::string& mode) {
    if (mode == "refuse") {
        stop();
        m_held.clear();
        return true;
    }
    if (mode == "blackhole" || mode == "normal") {
        m_blackhole = mode == "blackhole";
        if (!m_blackhole) m_held.clear();
        if (!m_acceptor.is_open()) return listen(m_port);
        return true;
    }
    return false;
}

void CListener::doAccept() {
    m_acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !m_acceptor.is_open()) return;
            CLog::line("%s: accept failed: %s", m_kind, ec.message().c_str());
        } else if (m_blackhole) {
            m_held.push_back(std::move(socket));
        } else {
            auto conn =
                std::make_shared<CConnection>(std::move(socket), s_nextId++, m_kind, m_handler);
            conn->start();
        }
        doAccept();
    });
}

}  // namespace tolvsrv
