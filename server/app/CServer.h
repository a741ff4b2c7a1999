#pragma once

#include <asio.hpp>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "context/CContext.h"
#include "core/CItemConfig.h"
#include "core/CServerConfig.h"
#include "core/CTrace.h"
#include "store/CStore.h"
#include "web/CWebServer.h"

namespace tolvsrv {

class CGate;
class CGameHost;
class CListener;
class CControl;

// The whole stand-in: one event-loop thread runs the gateway, the game server and their
// timers; the web entry and the test control run on their own threads and hand work to it.
class CServer : public IWebBackend {
  public:
    explicit CServer(CServerConfig config);
    ~CServer() override;
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    bool start(std::string& error);
    void stop();

    // Where the origin text is read from when neither origin_text nor origin_file is set:
    // the file this build tree's configure step made.
    static std::string defaultOriginFile();

    uint16_t httpPort() const;
    uint16_t gatePort() const;
    uint16_t gamePort() const;
    uint16_t controlPort() const;

    // Runs fn on the event loop and waits for it.
    void runSync(const std::function<void()>& fn);

    CGate& gate() { return *m_gate; }
    CGameHost& games() { return *m_games; }
    CWebServer& web() { return *m_web; }
    CContext& context() { return *m_ctx; }
    CListener* listener(const std::string& kind) {
        return kind == "game"   ? m_gameListener.get()
               : kind == "gate" ? m_gateListener.get()
                                : nullptr;
    }
    CTrace& trace() { return m_trace; }
    const CServerConfig& config() const { return m_config; }

    bool roleExists(uint32_t roleid) override;
    CStore::OrderPlaced placeOrder(OrderRecord& order) override;
    std::optional<OrderRecord> payOrder(const std::string& orderid, const std::string& requestid,
                                        uint32_t roleid) override;

  private:
    bool loadResources(std::string& error);
    // The payment sign secret from its file when the configuration gives none.
    void loadOriginText();

    CServerConfig m_config;
    asio::io_context m_io;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_loop;
    CStore m_store;
    CItemConfig m_items;
    CTrace m_trace;
    std::unique_ptr<CContext> m_ctx;
    std::unique_ptr<CGameHost> m_games;
    std::unique_ptr<CGate> m_gate;
    std::unique_ptr<CListener> m_gateListener;
    std::unique_ptr<CListener> m_gameListener;
    std::unique_ptr<CWebServer> m_web;
    std::unique_ptr<CControl> m_control;
    std::vector<std::string> m_sensitive;
    bool m_started = false;
};

}  // namespace tolvsrv
