/*
 * Loads a board from JSON text, refuses one whose layout breaks the rules, and answers questions
 * about its road graph. Roads, lots and streets refer to each other by index into their lists,
 * with -1 for no link, so an entry's position in its list is its identity. The parser reads every
 * list first and then runs the whole-board check, because a link may point at an entry that comes
 * later. A merge keeps absorbed lots in the list and marks them not valid, so indexes held
 * elsewhere stay right. The writer uses the same keys that the parser reads.
 */
#include "rules/CBoard.h"

#include <algorithm>
#include <set>
#include <utility>

#include "json/Json.h"
#include "rules/GameTypes.h"

namespace rules {

namespace {

// On failure the error text is set and *out keeps its old value, so a caller can chain several
// reads with || and stop at the first bad field.
bool readInt(const cJSON* obj, const char* key, int* out, std::string* error,
             const std::string& where) {
    const cJSON* item = json::get(obj, key);
    if (!cJSON_IsNumber(item)) {
        *error = where + ": \"" + key + "\" missing or not a number";
        return false;
    }
    std::optional<int32_t> v = json::asI32(item);
    if (!v) {
        *error = where + ": \"" + key + "\" is not an integer";
        return false;
    }
    *out = *v;
    return true;
}

// Appends to *out as it goes, so after a failure the values before the bad one are still in it.
// parse drops the whole board in that case.
bool readIntList(const cJSON* obj, const char* key, std::vector<int>* out, std::string* error,
                 const std::string& where) {
    const cJSON* arr = json::array(obj, key);
    if (!arr) {
        *error = where + ": \"" + key + "\" missing or not a list";
        return false;
    }
    for (const cJSON* item : json::items(arr)) {
        if (!cJSON_IsNumber(item)) {
            *error = where + ": \"" + key + "\" holds a value that is not a number";
            return false;
        }
        std::optional<int32_t> v = json::asI32(item);
        if (!v) {
            *error = where + ": \"" + key + "\" holds a number that is not an integer";
            return false;
        }
        out->push_back(*v);
    }
    return true;
}

// The error text carries no board name here; parse puts the name in front once all four lists have
// been looked up.
const cJSON* list(const cJSON* root, const char* key, std::string* error) {
    const cJSON* arr = json::array(root, key);
    if (!arr) {
        *error = std::string("\"") + key + "\" missing or not a list";
        return nullptr;
    }
    return arr;
}

// A lot's kind is 100 per cell of its side: 100, 200 and 300 give sides of 1, 2 and 3 cells.
int sideOf(int sizeKind) {
    return sizeKind / 100;
}

std::string at(const char* what, size_t i) {
    return std::string(what) + " " + std::to_string(i);
}

}  // namespace

// Returns a board only after check has passed it; otherwise nullopt, with the first problem found
// in *error. The caller may pass a null error, which is then pointed at a local string so the code
// below can write to it freely.
std::optional<CBoard> CBoard::parse(const std::string& name, const std::string& text,
                                    std::string* error) {
    std::string dummy;
    if (!error) error = &dummy;
    json::Ptr root = json::parse(text);
    if (!cJSON_IsObject(root.get())) {
        *error = name + ": not a JSON object";
        return std::nullopt;
    }
    CBoard b;
    b.m_name = name;
    std::optional<std::string> pic = json::text(root.get(), "pic");
    if (!pic) {
        *error = name + ": \"pic\" missing or not a text";
        return std::nullopt;
    }
    b.m_pic = *pic;
    if (!readInt(root.get(), "width", &b.m_width, error, name) ||
        !readInt(root.get(), "height", &b.m_height, error, name))
        return std::nullopt;

    const cJSON* roads = list(root.get(), "roadgrids", error);
    const cJSON* houses = list(root.get(), "houses", error);
    const cJSON* streets = list(root.get(), "streets", error);
    const cJSON* starts = list(root.get(), "starts", error);
    // All four lookups have run by now, so when several lists are missing the text names the last
    // of them, for instance "starts" when both "houses" and "starts" are absent.
    if (!roads || !houses || !streets || !starts) {
        *error = name + ": " + *error;
        return std::nullopt;
    }
    for (const cJSON* item : json::items(roads)) {
        RoadGrid g;
        // Each item read is pushed, so the size so far equals the index of the item being read and
        // the message points at the right entry.
        std::string where = name + " " + at("road grid", b.m_roads.size());
        if (!readInt(item, "id", &g.id, error, where) || !readInt(item, "x", &g.x, error, where) ||
            !readInt(item, "y", &g.y, error, where) ||
            !readInt(item, "north", &g.north, error, where) ||
            !readInt(item, "south", &g.south, error, where) ||
            !readInt(item, "east", &g.east, error, where) ||
            !readInt(item, "west", &g.west, error, where) ||
            !readInt(item, "house", &g.house, error, where) ||
            !readInt(item, "street", &g.street, error, where))
            return std::nullopt;
        b.m_roads.push_back(g);
    }
    for (const cJSON* item : json::items(houses)) {
        HouseGrid h;
        std::string where = name + " " + at("house grid", b.m_houses.size());
        if (!readInt(item, "id", &h.id, error, where) || !readInt(item, "x", &h.x, error, where) ||
            !readInt(item, "y", &h.y, error, where) ||
            !readInt(item, "dir", &h.dir, error, where) ||
            !readInt(item, "eprice", &h.eprice, error, where) ||
            !readInt(item, "street", &h.street, error, where))
            return std::nullopt;
        std::optional<bool> valid = json::boolean(item, "valid");
        if (!valid) {
            *error = where + ": \"valid\" missing or not true/false";
            return std::nullopt;
        }
        h.valid = *valid;
        b.m_houses.push_back(h);
    }
    for (const cJSON* item : json::items(streets)) {
        Street s;
        std::string where = name + " " + at("street", b.m_streets.size());
        if (!readIntList(item, "roadgrids", &s.rgrids, error, where) ||
            !readIntList(item, "houses", &s.hgrids, error, where))
            return std::nullopt;
        b.m_streets.push_back(std::move(s));
    }
    for (const cJSON* item : json::items(starts)) {
        StartPoint s;
        std::string where = name + " " + at("start", b.m_starts.size());
        if (!readInt(item, "pos", &s.pos, error, where) ||
            !readInt(item, "dir", &s.dir, error, where))
            return std::nullopt;
        b.m_starts.push_back(s);
    }
    // The links can be judged only now that all lists are complete, since a road grid may name a
    // neighbour or a lot read after it.
    std::string broken = b.check();
    if (!broken.empty()) {
        *error = name + ": " + broken;
        return std::nullopt;
    }
    return b;
}

// Returns an empty text for a good board, else the first problem. The order of the steps matters:
// indexes are range-checked before they are used, and the road cells are collected before the lots
// are tested against them. CGame::create runs it again on the board it is given.
std::string CBoard::check() const {
    if (m_pic.empty()) return "no picture";
    if (m_width < 100 || m_height < 50) return "picture too small";
    const int nr = static_cast<int>(m_roads.size());
    const int nh = static_cast<int>(m_houses.size());
    if (nr < 4) return "fewer than 4 road grids";
    if (nr > 120) return "more than 120 road grids";
    if (nh > 60) return "more than 60 lots";
    // Projects a cell to the top left corner of its 100 by 50 tile. Cell (1, 3) gives u = 100 and
    // v = 100, so the picture must be at least 200 wide and 150 high to hold it.
    auto onPicture = [&](int x, int y) {
        int u = (y - x) * 50;
        int v = (x + y) * 25;
        return u >= 0 && u <= m_width - 100 && v >= 0 && v <= m_height - 50;
    };
    std::set<std::pair<int, int>> roadCells;
    std::set<std::pair<int, int>> lotCells;
    for (int i = 0; i < nr; ++i) {
        const RoadGrid& g = m_roads[i];
        std::string w = at("road grid", i);
        if (!onPicture(g.x, g.y)) return w + " lies off the picture";
        if (!roadCells.insert({g.x, g.y}).second) return w + " repeats a cell";
        if (g.id < kPlain || g.id > kVortex) return w + " has an unknown kind";
        const std::pair<int, int> links[4] = {
            {g.north, kNorth}, {g.south, kSouth}, {g.east, kEast}, {g.west, kWest}};
        int count = 0;
        for (auto [to, dir] : links) {
            if (to == -1) continue;
            if (to < 0 || to >= nr || to == i) return w + " names a bad neighbour";
            const RoadGrid& n = m_roads[to];
            // Cell offsets indexed by Dir, with slot 0 unused. North and south change x by -1 and
            // +1, west and east change y by +1 and -1, so the west neighbour of (5, 5) lies at (5,
            // 6).
            static const int dx[5] = {0, -1, 1, 0, 0};
            static const int dy[5] = {0, 0, 0, 1, -1};
            if (n.x != g.x + dx[dir] || n.y != g.y + dy[dir])
                return w + " has a neighbour that is not in the cell of its direction";
            // Links must run both ways: if this grid names another as its north, that one must
            // name this grid as its south. The search for the nearest prison or street follows
            // links and relies on this.
            static const int back[5] = {0, kSouth, kNorth, kEast, kWest};
            if (neighbour(to, back[dir]) != i)
                return w + " has a neighbour that does not link back";
            ++count;
        }
        // With two links there is a way on besides the one a hero came by, so stepFrom need not
        // turn it back at a dead end.
        if (count < 2) return w + " has fewer than 2 neighbours";
        if (g.house != -1) {
            if (g.house < 0 || g.house >= nh) return w + " serves a bad lot";
            if (!m_houses[g.house].valid) return w + " serves a lot that is not valid";
            // CGame::landLot acts on plain grids alone, so a lot served by another kind could not
            // be bought from there.
            if (g.id != kPlain) return w + " serves a lot but is not plain";
        }
    }
    bool sizes[4] = {false, false, false, false};
    for (int i = 0; i < nh; ++i) {
        const HouseGrid& h = m_houses[i];
        std::string w = at("lot", i);
        if (h.id != 100 && h.id != 200 && h.id != 300) return w + " has a bad size";
        if (h.dir < 1 || h.dir > 4) return w + " has a bad dir";
        if (h.eprice <= 0) return w + " has no price";
        int n = sideOf(h.id);
        // A lot spreads from its own cell towards smaller x and larger y. A 200 lot at (5, 5)
        // covers (5, 5), (5, 6), (4, 5) and (4, 6).
        for (int a = 0; a < n; ++a)
            for (int c = 0; c < n; ++c) {
                int x = h.x - a, y = h.y + c;
                if (!onPicture(x, y)) return w + " lies off the picture";
                if (roadCells.count({x, y})) return w + " covers a road grid";
                if (!lotCells.insert({x, y}).second) return w + " overlaps another lot";
            }
        // A lot that is not valid still takes up its cells, but needs neither a street nor a road
        // grid serving it.
        if (h.valid) {
            sizes[n] = true;
            if (h.street < 0 || h.street >= static_cast<int>(m_streets.size()))
                return w + " is on no street";
            if (servingRoads(i).empty()) return w + " is served by no road grid";
        }
    }
    if (nh > 0 && !(sizes[1] && sizes[2] && sizes[3])) return "lots of some size are missing";
    // Rebuilds the street of each road grid and lot from the street lists. Comparing the result
    // with the entries' own street fields further down catches a mistake on either side.
    std::vector<int> roadStreet(nr, -1);
    std::vector<int> lotStreet(nh, -1);
    for (size_t s = 0; s < m_streets.size(); ++s) {
        const Street& st = m_streets[s];
        std::string w = at("street", s);
        if (st.rgrids.empty()) return w + " has no road grids";
        for (size_t k = 0; k < st.rgrids.size(); ++k) {
            int r = st.rgrids[k];
            if (r < 0 || r >= nr) return w + " names a bad road grid";
            if (roadStreet[r] != -1) return w + " shares a road grid with another street";
            roadStreet[r] = static_cast<int>(s);
            // Each road grid of a street must be linked to the one listed before it, so a street
            // is one unbroken run of road.
            if (k > 0) {
                int prev = st.rgrids[k - 1];
                const RoadGrid& g = m_roads[prev];
                if (g.north != r && g.south != r && g.east != r && g.west != r)
                    return w + " lists road grids that are not neighbours";
            }
        }
        for (size_t k = 0; k < st.hgrids.size(); ++k) {
            int h = st.hgrids[k];
            if (h < 0 || h >= nh) return w + " names a bad lot";
            // Strictly rising order also rules out the same lot twice within a street; merge sorts
            // the list again to keep the order.
            if (k > 0 && st.hgrids[k - 1] >= h) return w + " lists lots out of order";
            if (lotStreet[h] != -1) return w + " shares a lot with another street";
            lotStreet[h] = static_cast<int>(s);
        }
    }
    for (int i = 0; i < nr; ++i)
        if (m_roads[i].street != roadStreet[i]) return at("road grid", i) + " has a wrong street";
    for (int i = 0; i < nh; ++i)
        if (m_houses[i].valid && m_houses[i].street != lotStreet[i])
            return at("lot", i) + " has a wrong street";
    int vortexes = 0;
    for (const RoadGrid& g : m_roads)
        vortexes += g.id == kVortex;
    // vortexPair joins the vortexes two by two in list order, so an odd count would leave the last
    // one without an exit.
    if (vortexes % 2) return "vortexes do not pair up";
    // CGame takes a start by seat number, and a game of two uses seats 0 and 2, so four are needed
    // even then.
    if (m_starts.size() != 4) return "not four starts";
    for (size_t s = 0; s < m_starts.size(); ++s) {
        const StartPoint& sp = m_starts[s];
        if (sp.pos < 0 || sp.pos >= nr) return at("start", s) + " is off the road";
        if (neighbour(sp.pos, sp.dir) == -1) return at("start", s) + " does not face the road";
    }
    return "";
}

// Gives -1 for a position off the list, an unknown direction or a missing link, so callers can
// pass unchecked values and test one result.
int CBoard::neighbour(int pos, int dir) const {
    if (pos < 0 || pos >= static_cast<int>(m_roads.size())) return -1;
    const RoadGrid& g = m_roads[pos];
    switch (dir) {
        case kNorth:
            return g.north;
        case kSouth:
            return g.south;
        case kEast:
            return g.east;
        case kWest:
            return g.west;
        default:
            return -1;
    }
}

int CBoard::degree(int pos) const {
    int n = 0;
    for (int d = 1; d <= 4; ++d)
        n += neighbour(pos, d) != -1;
    return n;
}

// Flipping the lowest bit of the index pairs first with second and third with fourth. With
// vortexes at 7, 12, 30 and 41, position 30 has index 2, which becomes 3 and leads to 41. A grid
// of another kind gives -1.
int CBoard::vortexPair(int pos) const {
    if (pos < 0 || pos >= static_cast<int>(m_roads.size()) || m_roads[pos].id != kVortex) return -1;
    int index = 0;
    std::vector<int> all;
    for (size_t i = 0; i < m_roads.size(); ++i)
        if (m_roads[i].id == kVortex) all.push_back(static_cast<int>(i));
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == pos) index = static_cast<int>(i);
    int other = index ^ 1;
    return other < static_cast<int>(all.size()) ? all[other] : -1;
}

std::vector<int> CBoard::servingRoads(int house) const {
    std::vector<int> out;
    for (size_t i = 0; i < m_roads.size(); ++i)
        if (m_roads[i].house == house) out.push_back(static_cast<int>(i));
    return out;
}

// Joins the lots at the given positions into the first of them. All tests come before the first
// write, so a false result means the board is unchanged. The order of positions matters: the first
// one keeps its index and facing.
bool CBoard::merge(const std::vector<int>& positions) {
    const int nh = static_cast<int>(m_houses.size());
    if (positions.size() < 2) return false;
    std::set<int> seen;
    int total = 0;
    for (int p : positions) {
        if (p < 0 || p >= nh || !m_houses[p].valid || !seen.insert(p).second) return false;
        total += m_houses[p].id;
    }
    const int first = positions[0];
    const int street = m_houses[first].street;
    // Kinds add up to at most 300: 100 with 200 makes a 300 lot, while 200 with 200 is refused.
    if (street < 0 || street >= static_cast<int>(m_streets.size()) || total > 300) return false;
    for (int p : positions)
        if (m_houses[p].street != street) return false;
    std::vector<int> keep;
    for (int h : m_streets[street].hgrids)
        if (std::find(positions.begin() + 1, positions.end(), h) == positions.end())
            keep.push_back(h);
    // Road grids that served an absorbed lot now serve the first one, which also takes over its
    // empty-lot price. The absorbed entry stays in the list, off any street, so later lots keep
    // their indexes.
    for (size_t k = 1; k < positions.size(); ++k) {
        int p = positions[k];
        for (RoadGrid& g : m_roads)
            if (g.house == p) g.house = first;
        m_houses[first].eprice += m_houses[p].eprice;
        m_houses[p].valid = false;
        m_houses[p].street = -1;
    }
    std::sort(keep.begin(), keep.end());
    m_streets[street].hgrids = keep;
    HouseGrid& f = m_houses[first];
    // A lot spreads towards smaller x and larger y, so a north or west facing one has its own cell
    // moved to grow the other way. A 100 lot at (5, 5) facing north that absorbs a 200 lot grows
    // by 2 and moves to (5, 3), which keeps (5, 5) covered.
    int growth = (total - f.id) / 100;
    f.id = total;
    if (f.dir == kNorth) f.y -= growth;
    if (f.dir == kWest) f.x += growth;
    return true;
}

// Writes the current state, merges included. Absorbed lots are written too, with valid false, so
// the indexes in the output match those on the server.
std::string CBoard::toJson() const {
    json::Ptr root = json::newObject();
    cJSON* r = root.get();
    json::addText(r, "pic", m_pic);
    json::addInt(r, "width", m_width);
    json::addInt(r, "height", m_height);
    cJSON* streets = json::addItem(r, "streets", json::newArray());
    for (const Street& s : m_streets) {
        json::Ptr o = json::newObject();
        cJSON* roads = json::addItem(o.get(), "roadgrids", json::newArray());
        for (int v : s.rgrids)
            json::pushInt(roads, v);
        cJSON* lots = json::addItem(o.get(), "houses", json::newArray());
        for (int v : s.hgrids)
            json::pushInt(lots, v);
        json::pushItem(streets, std::move(o));
    }
    cJSON* roads = json::addItem(r, "roadgrids", json::newArray());
    for (const RoadGrid& g : m_roads) {
        json::Ptr o = json::newObject();
        json::addInt(o.get(), "id", g.id);
        json::addInt(o.get(), "x", g.x);
        json::addInt(o.get(), "y", g.y);
        json::addInt(o.get(), "north", g.north);
        json::addInt(o.get(), "south", g.south);
        json::addInt(o.get(), "east", g.east);
        json::addInt(o.get(), "west", g.west);
        json::addInt(o.get(), "house", g.house);
        json::addInt(o.get(), "street", g.street);
        json::pushItem(roads, std::move(o));
    }
    cJSON* houses = json::addItem(r, "houses", json::newArray());
    for (const HouseGrid& h : m_houses) {
        json::Ptr o = json::newObject();
        json::addInt(o.get(), "id", h.id);
        json::addInt(o.get(), "x", h.x);
        json::addInt(o.get(), "y", h.y);
        json::addInt(o.get(), "dir", h.dir);
        json::addInt(o.get(), "eprice", h.eprice);
        json::addInt(o.get(), "street", h.street);
        json::addBool(o.get(), "valid", h.valid);
        json::pushItem(houses, std::move(o));
    }
    cJSON* starts = json::addItem(r, "starts", json::newArray());
    for (const StartPoint& s : m_starts) {
        json::Ptr o = json::newObject();
        json::addInt(o.get(), "pos", s.pos);
        json::addInt(o.get(), "dir", s.dir);
        json::pushItem(starts, std::move(o));
    }
    return json::print(root.get());
}

}  // namespace rules
