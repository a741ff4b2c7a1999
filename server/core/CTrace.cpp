/*
 * Numbers each frame's envelope and keeps the newest ones in memory, with an optional copy to a
 * file. One mutex guards the queue, the counter and the file, so recording and reading may happen
 * on different threads.
 */
#include "core/CTrace.h"

namespace tolvsrv {

// Only the pointer `kind` is stored, so its text must outlive the entry.
void CTrace::record(bool out, uint32_t conn, const char* kind, uint32_t roleid, uint16_t cmd,
                    uint16_t err, size_t length, const std::string& type) {
    TraceEntry e{0, out, conn, kind, roleid, cmd, err, length, type};
    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbering starts at 1, so since(0) returns all entries still kept.
    e.seq = ++m_seq;
    m_entries.push_back(std::move(e));
    if (m_entries.size() > kKeep) m_entries.pop_front();
    if (m_file) {
        std::fprintf(m_file, "%llu %s %s conn %u role %u cmd %u err %u len %zu %s\n",
                     static_cast<unsigned long long>(m_seq), kind, out ? "out" : "in", conn, roleid,
                     cmd, err, length, type.c_str());
        std::fflush(m_file);
    }
}

std::vector<TraceEntry> CTrace::since(uint64_t seq) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<TraceEntry> out;
    for (const TraceEntry& e : m_entries) {
        if (e.seq > seq) out.push_back(e);
    }
    return out;
}

CTrace::~CTrace() {
    if (m_file) std::fclose(m_file);
}

bool CTrace::writeTo(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old file is closed first; if the new one fails to open, recording goes on in memory
    // alone.
    if (m_file) std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "a");
    return m_file != nullptr;
}

uint64_t CTrace::last() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seq;
}

}  // namespace tolvsrv
