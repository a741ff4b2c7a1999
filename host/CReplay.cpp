#include "host/CReplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/TextInput.h"
#include "engine/testing/TestDriver.h"
#include "game/GameScene.h"
#include "host/CAutoPlay.h"
#include "host/CHostScript.h"
#include "net/CClient.h"

namespace {

constexpr int kAcceptSliceMs = 100;  // how often the listener looks at its run flag
// A handler that takes longer than this is stuck; the replay goes on rather than hang.
constexpr auto kDispatchWait = std::chrono::seconds(2);

}  // namespace

CReplay::~CReplay() {
    m_serving = false;
    if (m_entryThread.joinable()) m_entryThread.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
}

bool CReplay::load(const std::string& file, std::string& error) {
    if (!m_rec.load(file, error)) return false;
    m_entryText = json::print(m_rec.entry());
    return true;
}

void CReplay::install() {
    CClient::instance().addMsgListener(kFedMark, [this](const cmsg&) {
        {
            std::lock_guard<std::mutex> lock(m_markMutex);
            ++m_marksSeen;
        }
        m_markCond.notify_all();
    });
}

std::string CReplay::startEntry() {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return std::string();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(m_listenFd, 4) < 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        engine::log("replay: cannot listen for the entry: %s", std::strerror(errno));
        return std::string();
    }
    m_serving = true;
    m_entryThread = std::thread(&CReplay::serveEntry, this);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// Every request gets the recorded entry answer; the client asks for nothing else on the web
// before the login, and the login itself is in the recording.
void CReplay::serveEntry() {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(m_entryText.size()) + "\r\nConnection: close\r\n\r\n" + m_entryText;
    while (m_serving) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (poll(&p, 1, kAcceptSliceMs) <= 0) continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd r{fd, POLLIN, 0};
            if (poll(&r, 1, 2000) <= 0) break;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(fd);
    }
}

bool CReplay::ready(const CRecording::Frame& f) const {
    CGameControl* control = CGameControl::instance();
    if (f.conn == "game") return control->gameConn() != 0;
    if (control->gateConn() == 0) return false;
    // The first answer is the login's: the launch takes it once its login was pressed.
    return m_started || m_loginPressed;
}

// The launch takes only the answer of a login it sent: press it as a person would, with
// stand-in texts (the recording holds none), and the ask goes nowhere.
void CReplay::pressLogin() {
    engine::TestDriver driver;
    if (!CHostScript::shown(driver.find("//LOGIN_PANEL/BTN_LOGIN"))) return;
    for (const char* field : {"//LOGIN_PANEL/USR", "//LOGIN_PANEL/PW"})
        if (auto* input = dynamic_cast<engine::TextInput*>(driver.find(field)))
            input->setInputText("replay");
    driver.tap("//LOGIN_PANEL/BTN_LOGIN");
    m_loginPressed = true;
}

bool CReplay::settled() {
    CUIQueues& queues = CGameControl::instance()->uiQueues();
    if (queues.count(kQidShared) > 0 || queues.count(queues.currentScene()) > 0) return false;
    engine::Scene* running = engine::Director::getInstance()->runningScene();
    const GameScene* game = running ? GameScene::of(running) : nullptr;
    return !game || !CAutoPlay::boardMoving(*game);
}

bool CReplay::due(const CRecording::Frame& f, std::chrono::steady_clock::time_point now) const {
    if (!m_started) return true;
    if (m_pace <= 0) return m_pumps - m_lastFedPump >= f.frame - m_lastFrame;
    const auto gap = std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(f.ms - m_lastMs) / m_pace));
    return now >= m_lastFed + gap;
}

// The next client frame must find the fed frames' UI messages queued, as the live client
// found them in the frame after they came.
void CReplay::waitDispatched() {
    std::unique_lock<std::mutex> lock(m_markMutex);
    if (!m_markCond.wait_for(lock, kDispatchWait, [this] { return m_marksSeen >= m_marksSent; }))
        engine::log("replay: fed frames not dispatched after %lld s; going on",
                    static_cast<long long>(kDispatchWait.count()));
}

bool CReplay::pump() {
    const auto now = std::chrono::steady_clock::now();
    const auto& frames = m_rec.frames();
    ++m_pumps;
    if (!m_started && !m_loginPressed) pressLogin();
    bool fedAny = false;
    while (m_next < frames.size()) {
        const CRecording::Frame& f = frames[m_next];
        if (!ready(f) || !due(f, now)) break;
        auto msg = std::make_unique<cmsg>(f.msg);
        CGameControl* control = CGameControl::instance();
        msg->conn = f.conn == "game" ? control->gameConn() : control->gateConn();
        CClient::instance().injectMsg(std::move(msg));
        m_started = true;
        m_lastFed = now;
        m_lastMs = f.ms;
        m_lastFedPump = m_pumps;
        m_lastFrame = f.frame;
        ++m_next;
        fedAny = true;
    }
    if (fedAny) {
        auto mark = std::make_unique<cmsg>();
        mark->cmd = kFedMark;
        ++m_marksSent;
        CClient::instance().pushMsg(std::move(mark));
        waitDispatched();
    }
    return done();
}
