#pragma once

#include <cstdint>
#include <string>

#include "core/CHttpListener.h"

struct cJSON;

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tolvsrv {

class CServer;

// The loopback-only control channel of test mode: forced errors, drops, raw frames and pushes,
// and a look at the server's state. Every request carries the configured token. Each route is
// one row of kRoutes and one handler; a POST's body is a JSON object, parsed before the handler.
class CControl {
  public:
    explicit CControl(CServer& server);
    ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    bool start(uint16_t port);
    void stop();
    uint16_t port() const { return m_listener.port(); }

  private:
    using Handler = void (CControl::*)(const httplib::Request& req, const cJSON* body,
                                       httplib::Response& res);
    struct Route {
        const char* method;  // "GET" or "POST"
        const char* path;
        Handler handler;
    };
    static const Route kRoutes[];

    void routes(httplib::Server& http);

    // Connections and frames
    void onDrop(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onPush(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onRaw(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onSplit(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onListen(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void pushFrame(const cJSON* body, httplib::Response& res, bool raw);
    // Faults on answers
    void onFail(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onHold(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void addFault(const cJSON* body, httplib::Response& res, bool hold);
    // The web entry
    void onEntry(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onMaintain(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onVersion(const httplib::Request&, const cJSON* body, httplib::Response& res);
    // Clocks, timeouts and a fresh start
    void onClock(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onTimeouts(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onReset(const httplib::Request&, const cJSON* body, httplib::Response& res);
    // Games
    void onGameStart(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onGameEnd(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onGameClock(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onScript(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onGameEvents(const httplib::Request&, const cJSON* body, httplib::Response& res);
    // Looking on
    void onWait(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onState(const httplib::Request&, const cJSON* body, httplib::Response& res);
    void onTrace(const httplib::Request& req, const cJSON* body, httplib::Response& res);

    CServer& m_server;
    CHttpListener m_listener{"control"};
};

}  // namespace tolvsrv
