/*
 * Turns messages into length-prefixed frames and cuts a received byte stream back into messages.
 * One feed may complete several frames or none, so next has to be called until it returns false.
 * Cutting only moves m_head forward; the bytes before it are removed later, by feed or by clear.
 */
#include "net/CFrameCodec.h"

namespace {
// The unsigned casts stop a negative char from sign-extending into the high byte: 0x03 0xE9 must
// give 1001.
uint16_t readBE16(const char* p) {
    return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                 static_cast<unsigned char>(p[1]));
}
void appendBE16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}
}  // namespace

bool CFrameCodec::encode(const cmsg& msg, std::string& out) {
    if (msg.data.size() > kMaxBody) return false;
    out.reserve(out.size() + kHeaderSize + msg.data.size());
    appendBE16(out, msg.cmd);
    appendBE16(out, msg.err);
    appendBE16(out, static_cast<uint16_t>(msg.data.size()));
    out.append(msg.data);
    return true;
}

void CFrameCodec::feed(const char* data, size_t size) {
    if (size == 0) return;
    // Drop the cut prefix once it outweighs what is left, so the buffer stays small.
    if (m_head > 0 && m_head >= m_buf.size() - m_head) {
        m_buf.erase(0, m_head);
        m_head = 0;
    }
    m_buf.append(data, size);
}

bool CFrameCodec::next(cmsg& out) {
    if (buffered() < kHeaderSize) return false;
    const char* p = m_buf.data() + m_head;
    const size_t n = readBE16(p + 4);
    if (buffered() < kHeaderSize + n) return false;
    out.cmd = readBE16(p);
    out.err = readBE16(p + 2);
    out.data.assign(p + kHeaderSize, n);
    m_head += kHeaderSize + n;
    if (m_head == m_buf.size()) clear();
    return true;
}

void CFrameCodec::clear() {
    m_buf.clear();
    m_head = 0;
}
