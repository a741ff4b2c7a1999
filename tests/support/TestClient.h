#pragma once

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "net/CFrameCodec.h"
#include "net/cmsg.h"

// A real TCP client of the gate or game port that frames and cuts its bytes with the client's
// own codec, so every e2e exchange also runs the game client's side of the wire.
class TestClient {
  public:
    TestClient() = default;
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connect(uint16_t port);
    void close();

    bool sendRaw(const std::string& bytes);
    bool sendBody(uint16_t cmd, const std::string& body);
    bool send(uint16_t cmd, const google::protobuf::MessageLite& msg) {
        return sendBody(cmd, msg.SerializeAsString());
    }
    bool sendEmpty(uint16_t cmd) { return sendBody(cmd, std::string()); }

    // The wire form of one frame, cut by the client's codec; empty when the body is too long.
    static std::string wire(uint16_t cmd, uint16_t err, const std::string& body);

    // The next frame, waiting at most `ms`.
    std::optional<cmsg> next(int ms = 10000);
    // Skips frames until one of `cmd` arrives; the skipped ones are kept in skipped().
    std::optional<cmsg> expect(uint16_t cmd, int ms = 10000);
    // True when the server closes the connection within `ms`.
    bool closedWithin(int ms);

    template <class M>
    static M parse(const cmsg& f) {
        M m;
        m.ParseFromString(f.data);
        return m;
    }

    std::deque<cmsg>& skipped() { return m_skipped; }
    bool closed() const { return m_closed; }

  private:
    int m_fd = -1;
    bool m_closed = false;
    CFrameCodec m_codec;
    std::deque<cmsg> m_skipped;
};
