#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tolvsrv {

struct TraceEntry {
    uint64_t seq = 0;
    bool out = false;
    uint32_t conn = 0;
    const char* kind = "";
    uint32_t roleid = 0;
    uint16_t cmd = 0;
    uint16_t err = 0;
    size_t length = 0;
    std::string type;
};

// One line per frame in and out, kept in memory for the control channel and written to the
// trace file when one is set; never to the log, where a flood would drown everything. Only the
// frame's envelope and message type are recorded: bodies can hold login texts and game sessions,
// which never reach a log.
class CTrace {
  public:
    static constexpr size_t kKeep = 4096;

    CTrace() = default;
    ~CTrace();
    CTrace(const CTrace&) = delete;
    CTrace& operator=(const CTrace&) = delete;

    void record(bool out, uint32_t conn, const char* kind, uint32_t roleid, uint16_t cmd,
                uint16_t err, size_t length, const std::string& type);
    std::vector<TraceEntry> since(uint64_t seq) const;
    // Also appends every line to this file (tests read it); false when it cannot be opened.
    bool writeTo(const std::string& path);
    uint64_t last() const;

  private:
    mutable std::mutex m_mutex;
    std::deque<TraceEntry> m_entries;
    uint64_t m_seq = 0;
    std::FILE* m_file = nullptr;
};

}  // namespace tolvsrv
