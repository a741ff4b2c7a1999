#pragma once

#include <string>

#include "context/CContext.h"
#include "gate/CRouteTable.h"

namespace tolvsrv {

// Feedback (1907): each one is appended as a JSON line (time, role, kind, text) to a file in the
// data directory. Nothing is answered.
class CFeedback {
  public:
    static constexpr const char* kFileName = "feedback.jsonl";

    explicit CFeedback(CContext& ctx) : m_ctx(ctx) {}

    void addRoutes(CRouteTable& table);
    std::string path() const;

  private:
    void onFeedback(const ConnectionPtr& conn, const OnlineRole& me, const Frame& f);

    CContext& m_ctx;
};

}  // namespace tolvsrv
