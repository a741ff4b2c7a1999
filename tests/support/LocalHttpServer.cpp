#include "support/LocalHttpServer.h"

#include "support/Wait.h"

bool LocalHttpServer::start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // The socket already listens (early connections wait in its backlog); this is for stop().
    return waitUntil([this] { return m_server.is_running(); });
}

void LocalHttpServer::stop() {
    if (!m_thread.joinable()) return;
    m_server.stop();
    m_thread.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
