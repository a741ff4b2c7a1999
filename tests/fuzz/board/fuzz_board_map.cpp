// Random boards into the board build. Input: a mode byte, then the payload. Mode bit 0 clear:
// the payload is an EnterGame body, handed to the control core's 1402 handler and then taken
// as the current board; set: it is the text of a guide map file, read and built. Either way
// every lookup the board offers is then asked with indices on, around and off the board.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Log.h"
#include "game/CGameMap.h"
#include "net/CClient.h"

namespace {

struct Harness {
    Harness() : control(client) {
        engine::setLogSink([](const std::string&) {});
    }
    CClient client;  // never started
    CGameControl control;
};

volatile float g_sink;  // keeps the lookups from being optimised away

void use(engine::Vec2 v) {
    g_sink = v.x + v.y;
}

void walk(const CGameMap& b) {
    const int nr = b.roadCount(), nh = b.houseCount(), ns = b.streetCount();
    for (int pos = -2; pos < nr + 2; ++pos) {
        if (auto p = b.roadGridPos(pos)) {
            use(*p);
            CGameMap::Cell c = b.cellAtMapPoint(*p);
            g_sink = static_cast<float>(b.roadGridAt(c) + b.houseGridAt(c));
        }
        if (auto o = b.roadGridOrigin(pos)) use(*o);
        for (int dir = 0; dir <= 5; ++dir) {
            int n = b.neighbour(pos, dir);
            if (n != -1 && !b.roadGrid(n)) __builtin_trap();  // a kept link always resolves
        }
        if (const CGameMap::RoadGrid* g = b.roadGrid(pos)) {
            if (g->house != -1 && !b.houseGrid(g->house)) __builtin_trap();
            if (g->street != -1 && !b.street(g->street)) __builtin_trap();
        }
    }
    for (int h = -2; h < nh + 2; ++h) {
        if (auto place = b.housePlace(h)) {
            use(place->marker);
            use(place->house);
            use(place->highlight);
        }
        if (const CGameMap::HouseGrid* lot = b.houseGrid(h)) {
            g_sink = static_cast<float>(b.houseGridAt({lot->x, lot->y}));
            if (lot->street != -1 && !b.street(lot->street)) __builtin_trap();
        }
    }
    for (int s = -2; s < ns + 2; ++s)
        if (const CGameMap::Street* st = b.street(s)) {
            for (int pos : st->roads)
                if (!b.roadGrid(pos)) __builtin_trap();
            for (int h : st->houses)
                if (!b.houseGrid(h)) __builtin_trap();
        }
    // Points all over and past the picture.
    const int64_t right = std::min<int64_t>(int64_t{b.width()} + 150, 5000);
    const int64_t top = std::min<int64_t>(int64_t{b.height()} + 80, 5000);
    for (int64_t x = -150; x <= right; x += 37)
        for (int64_t y = -80; y <= top; y += 29)
            g_sink = static_cast<float>(
                b.cellAtMapPoint(engine::Vec2(static_cast<float>(x), static_cast<float>(y))).x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size < 1) return 0;
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        Terminal::GameMap map;
        CGameCfg::readGuideGameMap(payload, &map);
        walk(CGameMap::fromProto(map));
        return 0;
    }
    cmsg msg;
    msg.cmd = cmd::kEnterGame;
    msg.data = payload;
    h.control.dispatch(msg);
    h.control.takePendingGameMap();
    walk(h.control.board());
    for (int q = 0; q < kQidCount; ++q)
        while (h.control.checkSceneMsg(static_cast<SCENE_MSG_QID>(q))) {
        }
    return 0;
}
