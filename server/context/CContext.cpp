/*
 * Gives the gate and the game server one clock, one way to send frames and one source of session
 * names. Every send ends in sendBody(), where test faults are applied before the frame is traced
 * and written. Dates and times build on now(), so a shifted clock moves them too.
 */
#include "context/CContext.h"

#include <ctime>

#include "core/CDigest.h"
#include "core/CLog.h"

namespace tolvsrv {

int64_t CContext::now() const {
    return static_cast<int64_t>(std::time(nullptr)) + clockOffset;
}

// A wait of 10 seconds at scale 0.1 becomes 1 second; zero or less means no wait.
std::chrono::steady_clock::duration CContext::scaled(double seconds) const {
    double s = seconds * config.timeScale;
    if (s <= 0) return std::chrono::steady_clock::duration::zero();
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(s));
}

// A text that does not fit in the 64 bytes comes back empty, since strftime then returns 0.
std::string CContext::timeText(const char* format) const {
    std::time_t t = static_cast<std::time_t>(now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string CContext::today() const {
    return timeText("%Y-%m-%d");
}

// The body is taken by value because a fault may empty it. The trace gets the error and length
// after that change, and a held or undeliverable frame leaves no entry.
void CContext::sendBody(const ConnectionPtr& conn, uint16_t cmd, uint16_t err, std::string body,
                        const std::string& type) {
    if (!conn || !conn->open() || conn->detached()) return;
    if (faults && !faults->apply(cmd, conn->roleid(), err, body)) {
        CLog::line("%s conn %u: cmd %u held for a test", conn->kind(), conn->id(), cmd);
        return;
    }
    trace.record(true, conn->id(), conn->kind(), conn->roleid(), cmd, err, body.size(), type);
    conn->send(cmd, err, body);
}

void CContext::send(const ConnectionPtr& conn, uint16_t cmd, uint16_t err,
                    const google::protobuf::MessageLite& msg) {
    sendBody(conn, cmd, err, msg.SerializeAsString(), msg.GetTypeName());
}

void CContext::sendEmpty(const ConnectionPtr& conn, uint16_t cmd, uint16_t err) {
    sendBody(conn, cmd, err, std::string(), "(empty)");
}

void CContext::traceIn(const ConnectionPtr& conn, const Frame& f, const std::string& type) {
    trace.record(false, conn->id(), conn->kind(), conn->roleid(), f.cmd, f.err, f.body.size(),
                 type);
}

// In test mode, seed 7, serial 3 and seat 1 always hash "session:7:3:1", cut to 32 characters.
std::string CContext::makeSession(uint64_t serial, int seat) {
    if (config.testMode) {
        return CDigest::sha256Hex("session:" + std::to_string(config.seed) + ":" +
                                  std::to_string(serial) + ":" + std::to_string(seat))
            .substr(0, 32);
    }
    return CDigest::randomHex(16);
}

}  // namespace tolvsrv
