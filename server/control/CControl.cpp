#include "control/CControl.h"

#include <cjson/cJSON.h>
#include <httplib.h>

#include <chrono>

#include "app/CServer.h"
#include "context/CSplitShaper.h"
#include "control/CEventJson.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "game/CGameHost.h"
#include "gate/CGate.h"
#include "net/CListener.h"
#include "store/CFixture.h"

namespace tolvsrv {

namespace {

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

long long num(cJSON* j, const char* key, long long fallback) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(j, key);
    return cJSON_IsNumber(v) ? static_cast<long long>(v->valuedouble) : fallback;
}

std::string str(cJSON* j, const char* key, const std::string& fallback = "") {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(j, key);
    return cJSON_IsString(v) ? v->valuestring : fallback;
}

bool unhex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = hex[i + k];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return false;
        }
        out.push_back(static_cast<char>(v));
    }
    return true;
}

void reply(httplib::Response& res, bool ok, const std::string& error = "",
           const std::string& extra = "") {
    res.set_header("Connection", "close");
    if (ok) {
        res.set_content("{\"ok\":true" + extra + "}", "application/json");
    } else {
        res.status = 400;
        res.set_content("{\"ok\":false,\"error\":\"" + error + "\"}", "application/json");
    }
}

}  // namespace

CControl::CControl(CServer& server) : m_server(server) {}

CControl::~CControl() {
    stop();
}

void CControl::routes(httplib::Server& http) {
    // The token is compared in constant time and never logged.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string& token = m_server.config().testToken;
        if (token.empty() ||
            !CDigest::equalsConstantTime(req.get_header_value("X-Test-Token"), token)) {
            res.status = 403;
            res.set_content("{\"ok\":false,\"error\":\"token\"}", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto connFor = [this](uint32_t roleid, const std::string& kind) -> ConnectionPtr {
        return kind == "game" ? m_server.games().connOf(roleid) : m_server.gate().connOf(roleid);
    };

    auto handle = [](auto fn) {
        return [fn](const httplib::Request& req, httplib::Response& res) {
            JsonPtr body(cJSON_Parse(req.body.empty() ? "{}" : req.body.c_str()));
            if (!body || !cJSON_IsObject(body.get())) {
                reply(res, false, "body is not a JSON object");
                return;
            }
            fn(body.get(), res);
        };
    };

    http.Post("/test/drop", handle([this, connFor](cJSON* b, httplib::Response& res) {
                  uint32_t role = static_cast<uint32_t>(num(b, "role", 0));
                  std::string kind = str(b, "conn", "gate");
                  std::string how = str(b, "how", "fin");
                  bool ok = false;
                  m_server.runSync([&] {
                      ConnectionPtr c = connFor(role, kind);
                      if (!c) return;
                      if (how == "mid_frame") {
                          // half a header, then the end of the connection
                          c->sendRaw(std::string("\x05", 1));
                          how = "fin";
                      }
                      c->close(how);
                      ok = true;
                  });
                  reply(res, ok, "no such connection");
              }));

    auto pushFrame = [this, connFor](cJSON* b, httplib::Response& res, bool raw) {
        uint32_t role = static_cast<uint32_t>(num(b, "role", 0));
        std::string kind = str(b, "conn", "gate");
        std::string bytes;
        if (!unhex(str(b, "hex"), bytes)) {
            reply(res, false, "hex is not hexadecimal");
            return;
        }
        uint16_t cmd = static_cast<uint16_t>(num(b, "cmd", 0));
        uint16_t err = static_cast<uint16_t>(num(b, "err", 0));
        bool ok = false;
        m_server.runSync([&] {
            ConnectionPtr c = connFor(role, kind);
            if (!c) return;
            if (raw) {
                c->sendRaw(bytes);
            } else {
                m_server.context().sendBody(c, cmd, err, bytes, "(test)");
            }
            ok = true;
        });
        reply(res, ok, "no such connection");
    };
    http.Post("/test/push",
              handle([pushFrame](cJSON* b, httplib::Response& res) { pushFrame(b, res, false); }));
    http.Post("/test/frame",
              handle([pushFrame](cJSON* b, httplib::Response& res) { pushFrame(b, res, false); }));
    http.Post("/test/raw",
              handle([pushFrame](cJSON* b, httplib::Response& res) { pushFrame(b, res, true); }));

    auto fault = [this](cJSON* b, httplib::Response& res, bool hold) {
        CFaults::Rule rule;
        rule.cmd = static_cast<uint16_t>(num(b, "cmd", 0));
        rule.roleid = static_cast<uint32_t>(num(b, "role", 0));
        rule.err = static_cast<uint16_t>(num(b, "err", 0));
        rule.count = static_cast<int>(num(b, "count", 1));
        rule.emptyBody = str(b, "body", "normal") == "empty";
        rule.hold = hold;
        if (!rule.cmd || rule.count < 1) {
            reply(res, false, "cmd and a positive count are needed");
            return;
        }
        m_server.runSync([&] { m_server.context().faults->add(rule); });
        reply(res, true);
    };
    http.Post("/test/fail",
              handle([fault](cJSON* b, httplib::Response& res) { fault(b, res, false); }));
    http.Post("/test/hold",
              handle([fault](cJSON* b, httplib::Response& res) { fault(b, res, true); }));

    http.Post("/test/entry", handle([this](cJSON* b, httplib::Response& res) {
                  m_server.web().setEntryOverride(static_cast<int>(num(b, "status", 200)),
                                                  str(b, "body"));
                  reply(res, true);
              }));
    http.Post("/test/maintain", handle([this](cJSON* b, httplib::Response& res) {
                  m_server.web().setMaintain(static_cast<int>(num(b, "force", 0)),
                                             str(b, "content"), str(b, "lobby"));
                  reply(res, true);
              }));
    http.Post("/test/version", handle([this](cJSON* b, httplib::Response& res) {
                  m_server.web().setVersion(static_cast<int>(num(b, "code", 1)),
                                            static_cast<int>(num(b, "force", 0)),
                                            str(b, "content"));
                  reply(res, true);
              }));
    http.Post("/test/clock", handle([this](cJSON* b, httplib::Response& res) {
                  long long offset = num(b, "offset_s", 0);
                  m_server.runSync([&] { m_server.context().clockOffset = offset; });
                  reply(res, true);
              }));
    http.Post("/test/game/end", handle([this](cJSON* b, httplib::Response& res) {
                  uint32_t room = static_cast<uint32_t>(num(b, "room", 0));
                  int side = static_cast<int>(num(b, "side", -1));
                  bool ok = false;
                  m_server.runSync([&] { ok = m_server.games().endNow(room, side); });
                  reply(res, ok, "no running game in that room");
              }));
    http.Post("/test/reset", handle([this](cJSON* b, httplib::Response& res) {
                  // everything back to a fresh start: no people, rooms, games or faults; ids
                  // from 1
                  long long seed = num(b, "seed", -1);
                  bool ok = false;
                  m_server.runSync([&] {
                      CContext& ctx = m_server.context();
                      if (seed >= 0) ctx.config.seed = static_cast<uint64_t>(seed);
                      m_server.games().reset();
                      m_server.gate().reset();
                      ok = ctx.store.clearPeople();
                      std::string error;
                      if (ok && !ctx.config.fixture.empty()) {
                          ok = CFixture::loadFile(ctx.config.fixture, ctx.store, error);
                      }
                      if (ctx.faults) ctx.faults->clear();
                      ctx.gameSerial = 0;
                      ctx.clockOffset = 0;
                      ctx.rng = rules::CRandom(rules::CRandom::derive(ctx.config.seed, 0, 99));
                  });
                  reply(res, ok, "the store could not be cleared");
              }));
    http.Post("/test/game/start", handle([this](cJSON* b, httplib::Response& res) {
                  std::vector<uint32_t> roles;
                  cJSON* list = cJSON_GetObjectItemCaseSensitive(b, "roles");
                  for (cJSON* r = cJSON_IsArray(list) ? list->child : nullptr; r; r = r->next) {
                      if (cJSON_IsNumber(r)) roles.push_back(static_cast<uint32_t>(r->valuedouble));
                  }
                  int playernum = static_cast<int>(num(b, "playernum", 2));
                  int gamemode = static_cast<int>(num(b, "gamemode", 1));
                  std::string map = str(b, "map", "map1");
                  uint32_t room = 0;
                  m_server.runSync([&] {
                      room = m_server.gate().startTestGame(roles, playernum, gamemode, map);
                  });
                  reply(res, room != 0,
                        "roles must be online and free; playernum 2 or 4; map1 to map4",
                        ",\"room\":" + std::to_string(room));
              }));
    http.Post("/test/game/clock", handle([this](cJSON* b, httplib::Response& res) {
                  uint32_t room = static_cast<uint32_t>(num(b, "room", 0));
                  int secs = static_cast<int>(num(b, "secs", 0));
                  bool ok = false;
                  m_server.runSync([&] { ok = m_server.games().shiftClock(room, secs); });
                  reply(res, ok, "no game in that room");
              }));
    http.Post("/test/timeouts", handle([this](cJSON* b, httplib::Response& res) {
                  m_server.runSync([&] {
                      CServerConfig& c = m_server.context().config;
                      const std::pair<const char*, double*> kNames[] = {
                          {"turn_timeout_s", &c.turnTimeoutS},
                          {"build_timeout_s", &c.buildTimeoutS},
                          {"absent_turn_s", &c.absentTurnS},
                          {"bot_turn_s", &c.botTurnS},
                          {"start_connect_timeout_s", &c.startConnectTimeoutS},
                          {"match_bot_after_s", &c.matchBotAfterS},
                          {"match_autobegin_ms", &c.matchAutobeginMs},
                          {"matched_join_timeout_s", &c.matchedJoinTimeoutS},
                          {"offline_grace_s", &c.offlineGraceS},
                          {"time_scale", &c.timeScale},
                      };
                      for (const auto& n : kNames) {
                          cJSON* v = cJSON_GetObjectItemCaseSensitive(b, n.first);
                          if (cJSON_IsNumber(v)) *n.second = v->valuedouble;
                      }
                  });
                  reply(res, true);
              }));
    http.Post("/test/script", handle([this](cJSON* b, httplib::Response& res) {
                  uint32_t room = static_cast<uint32_t>(num(b, "room", 0));
                  int seat = static_cast<int>(num(b, "seat", -1));
                  std::vector<int> faces;
                  cJSON* dice = cJSON_GetObjectItemCaseSensitive(b, "dice");
                  for (cJSON* d = cJSON_IsArray(dice) ? dice->child : nullptr; d; d = d->next) {
                      if (cJSON_IsNumber(d)) faces.push_back(d->valueint);
                  }
                  bool ok = false;
                  m_server.runSync([&] { ok = m_server.games().scriptDice(room, seat, faces); });
                  reply(res, ok, "no running game in that room");
              }));
    http.Post("/test/game/events", handle([this](cJSON* b, httplib::Response& res) {
                  uint32_t room = static_cast<uint32_t>(num(b, "room", 0));
                  bool asTurn = num(b, "as", 1403) == 1404;
                  int seat = static_cast<int>(num(b, "seat", 0));
                  std::vector<std::string> events;
                  cJSON* list = cJSON_GetObjectItemCaseSensitive(b, "events");
                  for (cJSON* e = cJSON_IsArray(list) ? list->child : nullptr; e; e = e->next) {
                      events.push_back(CEventJson::toWire(e));
                  }
                  bool ok = false;
                  m_server.runSync(
                      [&] { ok = m_server.games().injectEvents(room, asTurn, seat, events); });
                  reply(res, ok, "no running game in that room");
              }));
    http.Post(
        "/test/wait", handle([this](cJSON* b, httplib::Response& res) {
            // returns once a matching frame has passed: synchronisation without sleeps
            uint16_t cmd = static_cast<uint16_t>(num(b, "cmd", 0));
            std::string dir = str(b, "dir", "out");
            uint32_t role = static_cast<uint32_t>(num(b, "role", 0));
            long long since = num(b, "since", -1);
            uint64_t from = since < 0 ? m_server.trace().last() : static_cast<uint64_t>(since);
            auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(num(b, "timeout_ms", 5000));
            while (std::chrono::steady_clock::now() < deadline) {
                for (const TraceEntry& e : m_server.trace().since(from)) {
                    if (e.cmd == cmd && (dir == "out") == e.out && (!role || e.roleid == role)) {
                        reply(res, true, "", ",\"seq\":" + std::to_string(e.seq));
                        return;
                    }
                    from = e.seq;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            reply(res, false, "timed out");
        }));
    http.Post("/test/split", handle([this, connFor](cJSON* b, httplib::Response& res) {
                  uint32_t role = static_cast<uint32_t>(num(b, "role", 0));
                  std::string kind = str(b, "conn", "gate");
                  std::string mode = str(b, "mode", "normal");
                  int gap = static_cast<int>(num(b, "gap_ms", 0));
                  bool ok = false;
                  m_server.runSync([&] {
                      if (ConnectionPtr c = connFor(role, kind)) {
                          c->setShaper(CSplitShaper::make(mode, gap));
                          ok = true;
                      }
                  });
                  reply(res, ok, "no such connection");
              }));
    http.Post("/test/listen", handle([this](cJSON* b, httplib::Response& res) {
                  std::string which = str(b, "port", "gate");
                  std::string mode = str(b, "mode", "normal");
                  double forS = static_cast<double>(num(b, "for_s", 0));
                  bool ok = false;
                  m_server.runSync([&] {
                      CListener* l = m_server.listener(which);
                      if (!l || !l->setMode(mode)) return;
                      ok = true;
                      if (forS <= 0 || mode == "normal") return;
                      auto timer = std::make_shared<asio::steady_timer>(m_server.context().io);
                      timer->expires_after(
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(forS)));
                      timer->async_wait([timer, l](asio::error_code ec) {
                          if (!ec) l->setMode("normal");
                      });
                  });
                  reply(res, ok, "port is gate or game; mode is refuse, blackhole or normal");
              }));
    http.Get("/test/state", [this](const httplib::Request&, httplib::Response& res) {
        std::string state;
        size_t games = 0;
        m_server.runSync([&] {
            state = m_server.gate().stateJson();
            games = m_server.games().gameCount();
        });
        reply(res, true, "", ",\"games\":" + std::to_string(games) + ",\"gate\":" + state);
    });
    http.Get("/test/trace", [this](const httplib::Request& req, httplib::Response& res) {
        uint64_t since = req.has_param("since") ? std::stoull(req.get_param_value("since")) : 0;
        JsonPtr arr(cJSON_CreateArray());
        for (const TraceEntry& e : m_server.trace().since(since)) {
            cJSON* o = cJSON_CreateObject();
            cJSON_AddNumberToObject(o, "seq", static_cast<double>(e.seq));
            cJSON_AddStringToObject(o, "dir", e.out ? "out" : "in");
            cJSON_AddNumberToObject(o, "conn", e.conn);
            cJSON_AddStringToObject(o, "kind", e.kind);
            cJSON_AddNumberToObject(o, "role", e.roleid);
            cJSON_AddNumberToObject(o, "cmd", e.cmd);
            cJSON_AddNumberToObject(o, "err", e.err);
            cJSON_AddNumberToObject(o, "len", static_cast<double>(e.length));
            cJSON_AddStringToObject(o, "type", e.type.c_str());
            cJSON_AddItemToArray(arr.get(), o);
        }
        char* s = cJSON_PrintUnformatted(arr.get());
        reply(res, true, "", std::string(",\"trace\":") + (s ? s : "[]"));
        cJSON_free(s);
    });
}

bool CControl::start(uint16_t port) {
    return m_listener.start(port, [this](httplib::Server& http) { routes(http); });
}

void CControl::stop() {
    m_listener.stop();
}

}  // namespace tolvsrv
