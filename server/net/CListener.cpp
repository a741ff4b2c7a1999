#include "net/CListener.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/CLog.h"

namespace tolvsrv {

std::atomic<uint32_t> CListener::s_nextId{1};

namespace {
int openReserve() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool outOfDescriptors(const asio::error_code& ec) {
    // asio reports the system's errno values in its own category
    return ec.category() == asio::system_category() &&
           (ec.value() == EMFILE || ec.value() == ENFILE);
}
}  // namespace

CListener::CListener(asio::io_context& io, const char* kind, IFrameHandler& handler)
    : m_acceptor(io), m_backoff(io), m_kind(kind), m_handler(handler) {
    m_reserve = openReserve();
}

CListener::~CListener() {
    if (m_reserve >= 0) ::close(m_reserve);
}

int CListener::maxConnections() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 1 << 30;
    // A soft limit of 1024 gives 960 connections; a limit of 50 gives -14, which is raised to 1
    // below.
    long cap = static_cast<long>(lim.rlim_cur) - kSpareDescriptors;
    if (cap > (1 << 30)) cap = 1 << 30;
    return cap < 1 ? 1 : static_cast<int>(cap);
}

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
        // Closing here lets a later listen() or setMode("normal") try again from the start.
        m_acceptor.close(ignored);
        return false;
    }
    // Port 0 is replaced by the port the system picked, which setMode() needs to reopen on the
    // same one.
    m_port = m_acceptor.local_endpoint().port();
    doAccept();
    return true;
}

void CListener::stop() {
    asio::error_code ec;
    m_acceptor.close(ec);
    m_backoff.cancel();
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

void CListener::setRefusal(uint16_t cmd, uint16_t err) {
    // A frame that cannot be encoded becomes an empty string, and newcomers are then closed
    // without one.
    m_refusal = CFrameCutter::encode(cmd, err, std::string()).value_or(std::string());
}

void CListener::doAccept() {
    m_acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !m_acceptor.is_open()) return;
            if (outOfDescriptors(ec)) {
                CLog::limited("%s: accept failed: %s; refusing newcomers", m_kind,
                              ec.message().c_str());
                refusePending();
                backOff();
                // The next accept is left to the timer in backOff(); arming one here too would
                // leave two accept loops running.
                return;
            }
            CLog::limited("%s: accept failed: %s", m_kind, ec.message().c_str());
        } else if (m_blackhole) {
            m_held.push_back(std::move(socket));
        } else if (CConnection::live() >= maxConnections()) {
            CLog::limited("%s: %d connections open, the most allowed; refusing a newcomer", m_kind,
                          CConnection::live());
            refuse(std::move(socket));
        } else {
            auto conn = std::make_shared<CConnection>(std::move(socket), s_nextId++, m_kind,
                                                      m_handler, m_budget);
            conn->start();
        }
        doAccept();
    });
}

void CListener::refuse(asio::ip::tcp::socket socket) {
    // the kernel takes these few bytes at once; a peer that reads sees why it was closed
    asio::error_code ec;
    if (!m_refusal.empty()) {
        // A blocking write to a peer that does not read could stall the thread that runs the event
        // loop.
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(m_refusal), ec);
    }
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

void CListener::refusePending() {
    // the spare descriptor makes room to take the waiting newcomers off the queue and refuse
    // them, rather than leave them hanging until they time out
    if (m_reserve >= 0) {
        ::close(m_reserve);
        m_reserve = -1;
    }
    for (int i = 0; i < kRefuseBatch; ++i) {
        int fd =
            ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (!m_refusal.empty()) {
            // MSG_NOSIGNAL turns a send to a peer that already left into an error instead of a
            // SIGPIPE, which by default ends the process.
            ssize_t ignored = ::send(fd, m_refusal.data(), m_refusal.size(), MSG_NOSIGNAL);
            (void)ignored;
        }
        ::close(fd);
    }
    // This may fail and leave -1; the next shortage then skips the close above and tries to open
    // again here.
    m_reserve = openReserve();
}

void CListener::backOff() {
    m_backoff.expires_after(kBackoff);
    m_backoff.async_wait([this](asio::error_code ec) {
        if (ec || !m_acceptor.is_open()) return;
        doAccept();
    });
}

}  // namespace tolvsrv
