/*
 * Builds a running game straight from a list of roles, and writes the online roles and the rooms
 * out as JSON. startTestGame checks the roles before it makes a room, then seats them, fills the
 * other seats with bots and hands the room to CRooms::begin. stateJson only reads the same two
 * tables, so what startTestGame changed shows up there.
 */
#include "gate/CTestSetup.h"

#include "json/Json.h"

namespace tolvsrv {

uint32_t CTestSetup::startTestGame(const std::vector<uint32_t>& roles, int playernum, int gamemode,
                                   const std::string& mapname) {
    if ((playernum != 2 && playernum != 4) || !CRooms::isMap(mapname) || roles.empty()) return 0;
    // Each role must be connected, in no room and not searching; one that fails ends the call
    // before anything has changed.
    for (uint32_t id : roles) {
        OnlineRole* o = m_online.find(id);
        if (!o || !o->conn || o->roomid || o->searchType) return 0;
    }
    Room& r = m_rooms.newRoom();
    r.playernum = playernum;
    r.gamemode = gamemode == 2 ? 2 : 1;
    r.mapname = mapname;
    // Depends on playernum, so that is set first. In a custom room, 2 gives seats 0 and 2, one per
    // team: with roles {7}, role 7 takes seat 0 and a bot seat 2.
    std::vector<int> seats = r.usable();
    for (size_t i = 0; i < roles.size() && i < seats.size(); ++i) {
        r.seats[seats[i]] = roles[i];
        r.ready[seats[i]] = true;
        r.joined[seats[i]] = true;
        m_online.find(roles[i])->roomid = r.id;
    }
    for (int s : seats) {
        if (!r.seats[s]) m_rooms.seatBot(r, s, false);
    }
    // Seat 0, held by the first role, as the list is not empty here.
    r.host = seats[0];
    m_rooms.begin(r);
    return r.id;
}

std::string CTestSetup::stateJson() const {
    json::Ptr root = json::newObject();
    json::Ptr roles = json::newArray();
    for (const auto& o : m_online.all()) {
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "roleid", o.first);
        json::addText(e.get(), "nickname", o.second.role.nickname);
        json::addBool(e.get(), "connected", o.second.conn != nullptr);
        json::addInt(e.get(), "roomid", o.second.roomid);
        json::addInt(e.get(), "search", o.second.searchType);
        json::addInt(e.get(), "coins", o.second.role.coins);
        json::addInt(e.get(), "tickets", o.second.role.tickets);
        json::pushItem(roles.get(), std::move(e));
    }
    json::addItem(root.get(), "online", std::move(roles));
    json::Ptr rooms = json::newArray();
    for (const auto& entry : m_rooms.all()) {
        const Room& r = entry.second;
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "roomid", r.id);
        json::addInt(e.get(), "playernum", r.playernum);
        json::addText(e.get(), "mapname", r.mapname);
        // The enum's number: 0 waiting, 1 starting, 2 playing.
        json::addInt(e.get(), "phase", r.phase);
        json::addInt(e.get(), "kind", r.kind);
        json::addInt(e.get(), "host", r.host);
        json::Ptr seats = json::newArray();
        for (int s = 0; s < 4; ++s)
            json::pushInt(seats.get(), r.seats[s]);
        json::addItem(e.get(), "seats", std::move(seats));
        json::pushItem(rooms.get(), std::move(e));
    }
    json::addItem(root.get(), "rooms", std::move(rooms));
    std::string out = json::print(root.get());
    return out.empty() ? "{}" : out;
}

}  // namespace tolvsrv
