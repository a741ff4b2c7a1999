// Random bodies for every handler the control core registers. Input: command (2 bytes, big
// endian; an id without a handler picks one by remainder), a byte choosing the current scene
// and whether the result code is 0, a result-code byte, then the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/CGameControl.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {

struct Harness {
    Harness() : control(client) {
        engine::setLogSink([](const std::string&) {});
        control.setGateConn(1);
        control.setGameConn(2);
    }
    CClient client;  // never started: asks to unknown links are dropped
    CGameControl control;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size < 4) return 0;
    const auto handlers = h.control.handlers();
    if (handlers.empty()) return 0;

    uint16_t id = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if (!h.control.handles(id)) id = handlers[id % handlers.size()].cmd;
    const auto scene = static_cast<SCENE_MSG_QID>((data[2] >> 1) % kQidCount);
    const uint16_t err = (data[2] & 1) ? data[3] : 0;
    h.control.checkSceneMsg(scene);

    cmsg msg;
    msg.cmd = id;
    msg.err = err;
    msg.data.assign(reinterpret_cast<const char*>(data + 4), size - 4);
    msg.conn = (data[2] & 0x80) ? 1 : 0;  // from the gate, or pushed locally
    h.control.dispatch(msg);

    // Whatever was posted must be whole JSON a scene can read; then nothing is kept.
    for (int q = 0; q < kQidCount; ++q) {
        while (CUIMsg m = h.control.checkSceneMsg(static_cast<SCENE_MSG_QID>(q))) {
            if (!m.cmd() || !m.err()) __builtin_trap();
            if (m.print().empty()) __builtin_trap();
        }
    }
    while (h.control.checkHornMsg()) {
    }
    return 0;
}
