#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvsrv {

struct Frame {
    uint16_t cmd = 0;
    uint16_t err = 0;
    std::string body;
};

// Cuts the byte stream of one connection into frames: cmd, err and body length, each a
// big-endian u16, then the body. Bytes may arrive split or coalesced in any way.
class CFrameCutter {
  public:
    static constexpr size_t kHeader = 6;
    static constexpr size_t kMaxBody = 65535;
    // Unread bytes beyond this mean a peer that never lets us catch up: the caller closes.
    static constexpr size_t kMaxBacklog = 1024 * 1024;

    void feed(const char* data, size_t n);
    // The next complete frame, or nullopt while one is still partial.
    std::optional<Frame> next();
    size_t buffered() const { return m_buf.size() - m_pos; }
    bool overflowed() const { return buffered() > kMaxBacklog; }

    // The wire form of one frame; nullopt when the body cannot be expressed in 16 bits.
    static std::optional<std::string> encode(uint16_t cmd, uint16_t err, const std::string& body);

  private:
    std::string m_buf;
    size_t m_pos = 0;
};

}  // namespace tolvsrv
