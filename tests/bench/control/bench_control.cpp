// One message through the control core: frame bytes are cut into a cmsg, the handler runs
// (sender check, parse, models, UI message queued) and the scene takes the message out with
// checkSceneMsg. Reports the median time and the allocations (operator new and cJSON's) per
// message; the last line is one JSON object.
#include <cjson/cJSON.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Log.h"
#include "net/CClient.h"
#include "net/CFrameCodec.h"

namespace {

// Switched on only around the measured part of a message, so setup, warm-up and the benchmark's
// own bookkeeping are not counted.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocs{0};

void* counted(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would take for a failure, so at least one byte
    // is requested.
    return std::malloc(n ? n : 1);
}

void* cjsonMalloc(std::size_t n) {
    return counted(n);
}

}  // namespace

// Replaces the global operator for the whole program, which is why it stands outside the unnamed
// namespace. Memory comes from malloc, so each matching delete below must use free. The aligned
// forms are not replaced, so over-aligned objects go uncounted.
void* operator new(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// The first 2000 messages take the same path but are not recorded, so first-use costs such as
// growing buffers stay out of the figures.
constexpr int kWarmup = 2000;
constexpr int kRuns = 20000;
constexpr int kGate = 1;

// A filled-in role for the login answer: four heros, eight bag entries and ten friends, the first
// two with a chat line each. Its size decides how much the login run has to parse, so changing it
// makes older figures incomparable.
Common::RoleData typicalRole() {
    Common::RoleData d;
    d.set_roleid(4242);
    d.set_nickname("Player4242");
    d.set_sex(1);
    d.set_level(12);
    d.set_exp(340);
    d.set_lev_exp(1200);
    d.set_win(31);
    d.set_lose(20);
    d.set_rank(880);
    d.set_coins(15000);
    d.set_tickets(60);
    d.set_wealth(230000);
    d.set_on_hero(101);
    d.set_on_dice(201);
    d.set_on_domain(301);
    d.set_avatar("http://127.0.0.1:7000/avatar/4242.png");
    d.mutable_day_wealth()->set_first("2026-12-23");
    d.mutable_day_wealth()->set_second(230000);
    d.mutable_sign_in()->set_first(20261222);
    d.mutable_sign_in()->set_second(5);
    for (int i = 0; i < 4; ++i)
        d.add_heros(101 + i);
    for (int i = 0; i < 8; ++i) {
        auto* b = d.add_bag_items();
        // Entries 0 to 3 get ids 901 to 904, entries 4 to 7 get 205 to 208.
        b->set_first(i < 4 ? 901 + i : 201 + i);
        b->set_second(i + 1);
    }
    for (int i = 0; i < 10; ++i) {
        auto* f = d.add_friends();
        f->set_roleid(5000 + i);
        f->set_sex(i % 2);
        f->set_nickname("Friend" + std::to_string(i));
        f->set_online(i % 3 == 0);
        if (i < 2) {
            auto* line = f->add_msgs();
            line->set_first("2026-12-23 10:0" + std::to_string(i));
            line->set_second("see you in the room");
        }
    }
    return d;
}

// One dice move of seven steps with three events. Cash runs 42000, 40500, 39000 as e goes from 0
// to 2, and only the last event names a target seat.
Terminal::RoundTurn typicalRoundTurn() {
    Terminal::RoundTurn t;
    auto* motion = t.mutable_dicemotion();
    motion->set_seat(2);
    for (int i = 0; i < 7; ++i)
        motion->add_steps(10 + i);
    for (int e = 0; e < 3; ++e) {
        auto* ev = motion->add_events();
        ev->set_event(1 + e);
        ev->set_sub_event(e);
        ev->set_seat(2);
        ev->set_to_seat(e == 2 ? 0 : -1);
        ev->set_add_cash(-1500 * e);
        ev->set_cur_cash(42000 - 1500 * e);
        ev->set_road_pos(16);
        ev->set_house_pos(7);
        ev->set_house_type(1);
        ev->set_house_lev(2);
        ev->set_house_price(3000);
    }
    return t;
}

struct Result {
    long p50 = 0;
    double allocs = 0;
};

// Sends the same encoded frame through the core kWarmup + kRuns times and returns the median time
// and the mean allocations per message. queue must be the one the handler posts to, otherwise the
// first round aborts.
Result run(CGameControl& control, uint16_t cmdId, const std::string& body, SCENE_MSG_QID queue) {
    std::string wire;
    CFrameCodec::encode(cmsg{cmdId, 0, body, 0}, wire);
    CFrameCodec codec;
    std::vector<long> times;
    // Reserved up front so that recording a time does not move the vector between measurements.
    times.reserve(kRuns);
    long allocs = 0;
    for (int i = 0; i < kWarmup + kRuns; ++i) {
        const bool measured = i >= kWarmup;
        const long before = g_allocs.load();
        // Counting starts before the clock and stops after it, so switching it is not part of the
        // measured time.
        g_counting = measured;
        const auto t0 = std::chrono::steady_clock::now();
        codec.feed(wire.data(), wire.size());
        cmsg msg;
        // Aborts rather than going on, because a round that yields no message would give figures
        // for work that was not done.
        if (!codec.next(msg)) std::abort();
        // The sender check compares the connection, so this must be the number given to
        // setGateConn().
        msg.conn = kGate;
        control.dispatch(msg);
        CUIMsg ui = control.checkSceneMsg(queue);
        if (!ui) std::abort();
        // Releases the message before the clock stops, so giving it back counts as part of its
        // cost.
        ui = CUIMsg();  // the scene is done with it
        const auto t1 = std::chrono::steady_clock::now();
        g_counting = false;
        if (measured) {
            times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
            allocs += g_allocs.load() - before;
        }
    }
    // Only the middle element has to be in place, so a full sort is not needed. With 20000 times
    // it is the one at index 10000, the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return {times[kRuns / 2], static_cast<double>(allocs) / kRuns};
}

}  // namespace

int main() {
    // Installed before the core is created, so that cJSON's allocations are counted from the
    // start. With a custom malloc cJSON no longer uses realloc, so buffers it grows go through the
    // hook as well.
    cJSON_Hooks hooks{cjsonMalloc, std::free};
    cJSON_InitHooks(&hooks);
    // Handlers log every message; the sink is where it would go, so keep the formatting cost
    // but not a terminal's.
    engine::setLogSink([](const std::string&) {});

    CClient client;  // never started: the path measured is the core's, not the sockets'
    CGameControl control(client);
    control.setGateConn(kGate);

    Terminal::LoginRes login;
    *login.mutable_role() = typicalRole();
    const std::string loginBody = login.SerializeAsString();
    const Result l = run(control, cmd::kLogin, loginBody, kQidLaunch);
    std::printf("login answer: body %zu bytes, p50 %ld ns, %.1f allocations per message\n",
                loginBody.size(), l.p50, l.allocs);

    // A body of round-turn size; through the round-turn handler once it is registered, until
    // then through the query answer (posted to the lobby) padded to the same size.
    const std::string turnBody = typicalRoundTurn().SerializeAsString();
    Result r;
    // Asks the core which handler it has, so the benchmark works in both cases; the printed text
    // says which path was measured.
    if (control.handles(cmd::kRoundTurn)) {
        r = run(control, cmd::kRoundTurn, turnBody, kQidGame);
        std::printf("round turn: body %zu bytes through onRoundTurnRes", turnBody.size());
    } else {
        Terminal::QueryRoleRes query;
        query.mutable_role()->set_roleid(77);
        query.mutable_role()->set_level(3);
        // The 2 stands for the tag and length bytes of the nickname added below. A longer name can
        // also lengthen the length prefixes, so the sizes match only closely, and the output
        // prints both.
        const std::size_t base = query.SerializeAsString().size() + 2;
        // Both sizes are unsigned, so without this check a smaller round turn would wrap to a huge
        // name length.
        if (turnBody.size() > base)
            query.mutable_role()->set_nickname(std::string(turnBody.size() - base, 'n'));
        const std::string padded = query.SerializeAsString();
        // Takes out a message that may already be waiting in this queue, so that the run does not
        // start with an older one.
        control.checkSceneMsg(kQidWorld);
        r = run(control, cmd::kQueryRole, padded, kQidWorld);
        std::printf("round-turn size: body %zu bytes (a round turn is %zu) through onQueryRoleRes",
                    padded.size(), turnBody.size());
    }
    std::printf(", p50 %ld ns, %.1f allocations per message\n", r.p50, r.allocs);

    // allocs_per_msg is the plain mean of the two runs, so 40 and 60 would give 50; the separate
    // values follow it.
    std::printf(
        "{\"login_p50_ns\":%ld,\"roundturn_p50_ns\":%ld,\"allocs_per_msg\":%.1f,"
        "\"login_allocs_per_msg\":%.1f,\"roundturn_allocs_per_msg\":%.1f}\n",
        l.p50, r.p50, (l.allocs + r.allocs) / 2, l.allocs, r.allocs);
    return 0;
}
