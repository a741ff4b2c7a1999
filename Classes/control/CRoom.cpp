/*
 * Tracks who sits in the room's four seats, along with the room's basic settings. init reads a
 * JSON room message and empties the seats, join places roles from a server answer, and changeTeam,
 * clearSeat and clear move or remove them. The player's own seat points at the existing role
 * object, the others at records made in join. Everything shared is guarded by the model lock,
 * which role getters and setters take again inside it, so that lock has to be re-entrant.
 */
#include "control/CRoom.h"

#include <utility>
#include <vector>

#include "control/CModelLock.h"
#include "engine/Log.h"

namespace {

// "automatch" is a number (not 0: made by matching) or, from some posters, a flag.
bool flagOf(const cJSON* msg, const char* key) {
    // A boolean is taken as it is; otherwise 7 gives true, while 0 or a missing key gives false.
    if (auto b = json::boolean(msg, key)) return *b;
    auto n = json::number(msg, key);
    return n && *n != 0;
}

}  // namespace

// The handle is built on an empty shared_ptr, so it points at the own role without owning it:
// dropping it deletes nothing, and the role must outlive the room and its copied handles.
CRoom::CRoom(CRole& own) : m_own(own), m_ownHandle(std::shared_ptr<CRole>(), &own) {}

void CRoom::init(const cJSON* msg) {
    if (!cJSON_IsObject(msg)) {
        engine::log("CRoom::init: not a room message, room unchanged");
        return;
    }
    const uint32_t roomid = json::u32Or(msg, "roomid", 0);
    const int playernum = json::i32Or(msg, "playernum", 0);
    const int gamemode = json::i32Or(msg, "gamemode", 0);
    const int hostseat = json::i32Or(msg, "hostseat", 0);
    std::string mapname = json::textOr(msg, "mapname");
    const bool automatch = flagOf(msg, "automatch");

    CModelLock lock;
    m_roomid = roomid;
    m_playernum = playernum;
    m_gamemode = gamemode;
    m_hostseat = hostseat;
    m_mapname = std::move(mapname);
    m_automatch = automatch;
    for (auto& s : m_seats)
        s.reset();
}

// Seats the answer does not mention stay as they are. The own role is seated through its handle
// and not refilled from the entry.
void CRoom::join(const Terminal::JoinRoomRes& res) {
    struct Placement {
        int seat;
        std::shared_ptr<CRole> role;
    };
    const uint32_t ownId = m_own.roleid();
    // The others' records are filled before the model lock is taken: filling one takes its
    // friend lock, which must not nest inside the model lock.
    std::vector<Placement> placements;
    for (const auto& entry : res.roles()) {
        const int seat = entry.seat();
        if (!validSeat(seat)) {
            engine::log("CRoom::join: seat %d of role %u is outside 0-3, skipped", seat,
                        entry.role().roleid());
            continue;
        }
        if (entry.role().roleid() == ownId) {
            placements.push_back({seat, m_ownHandle});
        } else {
            auto role = std::make_shared<CRole>();
            role->initData(entry.role());
            placements.push_back({seat, std::move(role)});
        }
    }

    CModelLock lock;
    for (auto& p : placements) {
        const uint32_t id = p.role->roleid();
        // A role sits in one place: if 42 is in seat 1 and arrives for seat 3, seat 1 is emptied.
        // Id 0 is exempt, so such records do not evict each other.
        if (id != 0) {
            for (int s = 0; s < kSeats; ++s) {
                if (s != p.seat && m_seats[s] && m_seats[s]->roleid() == id) m_seats[s].reset();
            }
        }
        // Must come before the move below, which leaves p.role empty.
        p.role->setSeat(p.seat);
        m_seats[p.seat] = std::move(p.role);  // a record replaced here is released
    }
}

// The host mark follows its role: with the host in seat 0, a move from 0 to 2 makes 2 the host
// seat. Equal seats are refused, as the target is occupied.
bool CRoom::changeTeam(int from, int to) {
    const char* refused = nullptr;
    {
        CModelLock lock;
        if (!validSeat(from) || !validSeat(to)) {
            refused = "outside 0-3";
        } else if (!m_seats[from]) {
            refused = "from an empty seat";
        } else if (m_seats[to]) {
            refused = "onto an occupied seat";
        } else {
            if (m_hostseat == from) m_hostseat = to;
            m_seats[to] = std::move(m_seats[from]);
            m_seats[from].reset();
            m_seats[to]->setSeat(to);
        }
    }
    // Logged after the lock is released, since nothing should call out while holding it.
    if (refused) {
        engine::log("CRoom::changeTeam %d -> %d %s, ignored", from, to, refused);
        return false;
    }
    return true;
}

void CRoom::clearSeat(int seat) {
    if (!validSeat(seat)) return;
    CModelLock lock;
    m_seats[seat].reset();
}

void CRoom::clear() {
    CModelLock lock;
    for (auto& s : m_seats)
        s.reset();
}

// The handle keeps another player's record alive even after its seat is cleared.
std::shared_ptr<const CRole> CRoom::roleAt(int seat) const {
    if (!validSeat(seat)) return nullptr;
    CModelLock lock;
    return m_seats[seat];
}

CRoom::Seats CRoom::seats() const {
    CModelLock lock;
    Seats out;
    for (int s = 0; s < kSeats; ++s)
        out[s] = m_seats[s];
    return out;
}

int CRoom::seatOf(uint32_t roleid) const {
    CModelLock lock;
    for (int s = 0; s < kSeats; ++s)
        if (m_seats[s] && m_seats[s]->roleid() == roleid) return s;
    return -1;
}

// Compares addresses, not role ids, so an empty seat or a separate record with the same id gives
// false.
bool CRoom::isOwnSeat(int seat) const {
    if (!validSeat(seat)) return false;
    CModelLock lock;
    return m_seats[seat].get() == &m_own;
}

int CRoom::hostseat() const {
    CModelLock lock;
    return m_hostseat;
}

void CRoom::setHostseat(int seat) {
    CModelLock lock;
    m_hostseat = seat;
}

uint32_t CRoom::roomid() const {
    CModelLock lock;
    return m_roomid;
}

int CRoom::playernum() const {
    CModelLock lock;
    return m_playernum;
}

bool CRoom::automatch() const {
    CModelLock lock;
    return m_automatch;
}

int CRoom::gamemode() const {
    CModelLock lock;
    return m_gamemode;
}

std::string CRoom::mapname() const {
    CModelLock lock;
    return m_mapname;
}
