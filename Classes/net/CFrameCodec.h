#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/cmsg.h"

// The wire frame: command, result code and body length, each 16-bit big-endian, then the body.
// Encoding appends to a send buffer; the cutter keeps the received bytes not yet cut into frames.
// No sockets here, so the cutter can be tested and fuzzed on its own.
class CFrameCodec {
  public:
    static constexpr size_t kHeaderSize = 6;
    static constexpr size_t kMaxBody = 0xFFFF;

    // Appends the framed message to `out`. A body longer than kMaxBody cannot be expressed in
    // the length field and would corrupt every later frame, so it is refused (false, `out` as it
    // was).
    static bool encode(const cmsg& msg, std::string& out);

    // Adds received bytes.
    void feed(const char* data, size_t size);
    // Cuts the oldest complete frame into `out` (conn is left untouched); false while none is
    // complete.
    bool next(cmsg& out);

    size_t buffered() const { return m_buf.size() - m_head; }
    void clear();

  private:
    std::string m_buf;
    size_t m_head = 0;  // bytes at the front already cut; compacted lazily to keep cutting linear
};
