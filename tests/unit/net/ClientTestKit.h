#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "Await.h"
#include "PeerListener.h"
#include "net/CClient.h"
#include "net/CFrameCodec.h"

// Client settings for loopback tests: quick retries, generous time-outs.
inline CClient::Settings quickClientSettings() {
    using namespace std::chrono_literals;
    CClient::Settings s;
    s.retryPause = 20ms;
    s.connectTimeout = 5s;
    s.stopDrain = 2s;
    return s;
}

// One frame as it stands on the wire.
inline std::string encodedFrame(uint16_t cmd, uint16_t err, const std::string& body) {
    std::string out;
    EXPECT_TRUE(CFrameCodec::encode(cmsg{cmd, err, body, 0}, out));
    return out;
}

// Connects the client to a loopback peer; returns the id once the client reports it connected.
inline int connectToPeer(CClient& client, PeerListener& peer, PeerLink& link) {
    const int id = client.connectTo("127.0.0.1", peer.port());
    link = peer.accept();
    EXPECT_TRUE(link.valid());
    EXPECT_TRUE(awaitTrue([&] { return client.connectionState(id) == CClient::kConnected; }));
    return id;
}
