/*
 * Builds message frames for the control core and observes what the core does with them. A test
 * serializes a protocol object with body(), wraps it with frameOf() and dispatches it, then reads
 * the scene queues and the reports kept by HostReports. Reports may arrive on another thread than
 * the one that reads them, so their list is guarded by a mutex.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"
#include "net/CClient.h"

// Serialized body of a protocol message.
template <class T>
std::string body(const T& m) {
    std::string out;
    m.SerializeToString(&out);
    return out;
}

inline cmsg frameOf(uint16_t cmd, uint16_t err, const std::string& data, int conn = 0) {
    cmsg m;
    m.cmd = cmd;
    m.err = err;
    m.data = data;
    m.conn = conn;
    return m;
}

// The fallback is unlike the ids and codes the tests expect, so a missing key is not mistaken for
// 0.
inline int jsonInt(const cJSON* obj, const char* key) {
    return json::i32Or(obj, key, -999999);
}

inline bool hasKey(const cJSON* obj, const char* key) {
    return json::has(obj, key);
}

inline std::string jsonText(const cJSON* obj) {
    return json::print(obj);
}

// UI messages waiting on every scene queue together.
inline std::size_t queuedTotal(const CGameControl& control) {
    std::size_t n = 0;
    for (int q = 0; q < kQidCount; ++q)
        n += control.queuedCount(q);
    return n;
}

// Records what the core hands to the host activity's player-info method.
class HostReports {
  public:
    // The handler captures this, so the object must not move while registered: copying is deleted,
    // and the destructor removes the handler under the same class, method and signature.
    HostReports() {
        engine::JavaBridge::setHandler(CGameControl::kHostClass, "cppSavePLayerInfo",
                                       "(Ljava/lang/String;)V",
                                       [this](const engine::JavaBridge::Args& args) {
                                           std::lock_guard<std::mutex> lock(m_mutex);
                                           // An argument that is not a string is kept as an empty
                                           // report, so the call still counts.
                                           const auto* s = std::get_if<std::string>(&args.at(0));
                                           m_reports.push_back(s ? *s : "");
                                           // Called with the mutex held, so the callback must not
                                           // use all() or types() of this object, which would lock
                                           // it again.
                                           if (m_onReport) m_onReport();
                                       });
    }
    ~HostReports() {
        engine::JavaBridge::removeHandler(CGameControl::kHostClass, "cppSavePLayerInfo",
                                          "(Ljava/lang/String;)V");
    }
    HostReports(const HostReports&) = delete;
    HostReports& operator=(const HostReports&) = delete;

    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    // The "type" of each report, in order.
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        // all() returns a copy, so the parsing runs without the lock.
        for (const auto& r : all()) {
            out.push_back(json::textOr(json::parse(r).get(), "type", "?"));
        }
        return out;
    }
    // Runs inside the report, on the reporting thread.
    void onReport(std::function<void()> fn) { m_onReport = std::move(fn); }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_reports;
    std::function<void()> m_onReport;
};
