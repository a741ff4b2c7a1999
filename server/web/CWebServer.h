#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/CHttpListener.h"
#include "core/CServerConfig.h"
#include "store/CStore.h"

namespace tolvsrv {

// What the web entry needs from the rest of the server; called from the web thread, so the
// implementation hands the work to the event loop.
class IWebBackend {
  public:
    virtual ~IWebBackend() = default;
    virtual bool roleExists(uint32_t roleid) = 0;
    // Keeps a new unpaid order and gives it its id (CStore::placeOrder).
    virtual CStore::OrderPlaced placeOrder(OrderRecord& order) = 0;
    // Credits the unpaid order that matches all three, once, in one step with marking it paid
    // (CStore::payOrder); nullopt when none matches or the credit failed.
    virtual std::optional<OrderRecord> payOrder(const std::string& orderid,
                                                const std::string& requestid, uint32_t roleid) = 0;
};

// The HTTP side: the entry answer, payment orders and their callback, avatars and the installer.
class CWebServer {
  public:
    // The largest body taken; real ones are a few hundred bytes.
    static constexpr size_t kMaxBody = 64 * 1024;

    CWebServer(const CServerConfig& config, IWebBackend& backend);
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    bool start(uint16_t port);
    void stop();
    uint16_t port() const { return m_listener.port(); }

    // Test variants of the entry answer: a status other than 200, or a raw body (not JSON).
    void setEntryOverride(int status, const std::string& rawBody);
    void setMaintain(int force, const std::string& content, const std::string& lobby);
    void setVersion(int code, int force, const std::string& content);
    std::string apkSig() const;

    // The entry answer's JSON as it stands now.
    std::string entryAnswer() const;

  private:
    void routes(httplib::Server& http);
    void prepareApk();

    CServerConfig m_config;
    IWebBackend& m_backend;
    CHttpListener m_listener;

    mutable std::mutex m_mutex;
    int m_entryStatus = 200;
    std::string m_entryRaw;
    std::string m_apkName;
    std::string m_apkBytes;
    std::string m_apkSig;
};

}  // namespace tolvsrv
