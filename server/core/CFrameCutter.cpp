/*
 * Collects stream bytes in one buffer and cuts complete frames off its front, and builds the same
 * layout for sending. A read position moves over consumed frames, so bytes are not shifted for
 * every frame.
 */
#include "core/CFrameCutter.h"

namespace tolvsrv {

namespace {
uint16_t be16(const std::string& s, size_t at) {
    return static_cast<uint16_t>((static_cast<unsigned char>(s[at]) << 8) |
                                 static_cast<unsigned char>(s[at + 1]));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 0xff));
}
}  // namespace

void CFrameCutter::feed(const char* data, size_t n) {
    // Compact once the consumed prefix dominates, so long sessions do not grow the buffer.
    if (m_pos > 4096 && m_pos * 2 > m_buf.size()) {
        m_buf.erase(0, m_pos);
        m_pos = 0;
    }
    m_buf.append(data, n);
}

std::optional<Frame> CFrameCutter::next() {
    if (buffered() < kHeader) return std::nullopt;
    // The length sits after cmd and err and counts the body alone: 00 0a 00 00 00 03 announces
    // three more bytes, nine in all. Nothing is consumed until they are there.
    size_t n = be16(m_buf, m_pos + 4);
    if (buffered() < kHeader + n) return std::nullopt;
    Frame f;
    f.cmd = be16(m_buf, m_pos);
    f.err = be16(m_buf, m_pos + 2);
    f.body.assign(m_buf, m_pos + kHeader, n);
    m_pos += kHeader + n;
    if (m_pos == m_buf.size()) {
        m_buf.clear();
        m_pos = 0;
    }
    return f;
}

std::optional<std::string> CFrameCutter::encode(uint16_t cmd, uint16_t err,
                                                const std::string& body) {
    // A longer body would have its length cut to 16 bits, and the peer would lose the frame
    // boundaries.
    if (body.size() > kMaxBody) return std::nullopt;
    std::string out;
    out.reserve(kHeader + body.size());
    put16(out, cmd);
    put16(out, err);
    put16(out, static_cast<uint16_t>(body.size()));
    out += body;
    return out;
}

}  // namespace tolvsrv
