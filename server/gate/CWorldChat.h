#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "context/CContext.h"
#include "gate/COnlineRoles.h"
#include "gate/CRouteTable.h"

namespace tolvsrv {

// World chat and the horn: a line goes to every online role, its sender included. A chat line
// is free but rate-limited; a horn line costs one horn item.
class CWorldChat {
  public:
    // Longer lines are refused (bytes of the content as sent).
    static constexpr size_t kMaxLineBytes = 256;
    // A role's next chat line is taken this many seconds after its last one at the earliest,
    // the client's own limit.
    static constexpr int64_t kMinGapSecs = 4;
    static constexpr int kHornItem = 901;

    CWorldChat(CContext& ctx, COnlineRoles& online) : m_ctx(ctx), m_online(online) {}

    // 1004, and the horn's 1904. Add these after the module that answers the other items'
    // 1904: it keeps them.
    void addRoutes(CRouteTable& table);
    void setSensitiveWords(std::vector<std::string> lowered) { m_sensitive = std::move(lowered); }

    // Spends one horn of `me` on `content` and broadcasts it; any refusal is answered on 1904.
    void useHorn(const ConnectionPtr& conn, OnlineRole& me, const std::string& content);
    void reset() { m_lastLine.clear(); }

  private:
    void onWorldChat(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    // 0 when the line may go out, else the refusal's code.
    uint16_t refusal(const std::string& content) const;
    bool holdsSensitive(const std::string& content) const;
    void broadcast(const OnlineRole& from, const std::string& content, bool horn);

    CContext& m_ctx;
    COnlineRoles& m_online;
    std::vector<std::string> m_sensitive;    // lower case
    std::map<uint32_t, int64_t> m_lastLine;  // role -> when its last chat line went out
};

}  // namespace tolvsrv
