#include "core/CHttpListener.h"

#include <httplib.h>

#include <chrono>
#include <utility>

#include "core/CLog.h"

namespace tolvsrv {

CHttpListener::CHttpListener(std::string name) : m_name(std::move(name)) {}

CHttpListener::~CHttpListener() {
    stop();
}

bool CHttpListener::start(uint16_t port, const std::function<void(httplib::Server&)>& routes) {
    m_http = std::make_unique<httplib::Server>();
    m_http->set_keep_alive_max_count(1);
    routes(*m_http);
    bool ok;
    if (port == 0) {
        int p = m_http->bind_to_any_port("127.0.0.1");
        ok = p > 0;
        m_port = static_cast<uint16_t>(ok ? p : 0);
    } else {
        ok = m_http->bind_to_port("127.0.0.1", port);
        m_port = port;
    }
    if (!ok) {
        CLog::line("%s: cannot listen on 127.0.0.1:%u", m_name.c_str(), port);
        m_http.reset();
        return false;
    }
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    for (int i = 0; i < 5000 && !m_http->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CHttpListener::stop() {
    if (!m_http) return;
    m_http->stop();
    if (m_thread.joinable()) m_thread.join();
    m_http.reset();
}

}  // namespace tolvsrv
