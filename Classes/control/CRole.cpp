/*
 * Keeps one role's record, friends, applications and mails consistent while several threads use
 * them. Server data enters through initData and updateBase, smaller changes through the add, set
 * and delete methods, and readers get copies made under a lock. The model lock names no object, so
 * one acquisition covers the records of two roles, while each role has a friend lock of its own.
 * The Locked helpers leave the locking to their caller. Changing an entry does not reorder its
 * list; updateFriendList and updateMailList do that.
 */
#include "control/CRole.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <ctime>

#include "config/CGameCfg.h"
#include "control/CModelLock.h"

namespace {

using FriendGuard = std::lock_guard<std::recursive_mutex>;

// The model lock is a leaf: a friend lock or the item tables' lock must never be taken under it.
void assertModelLockFree() {
    assert(!CModelLock::heldHere());
}

// Both ends are included: ids 900 and 999 stack, 899 and 1000 do not.
constexpr int kStackFirst = 900;
constexpr int kStackLast = 999;

}  // namespace

CRole::CRole(const CRole& other) {
    assertModelLockFree();
    FriendGuard f(other.m_friendMutex);
    CModelLock lock;
    m_data = other.m_data;
    m_friends = other.m_friends;
    m_applications = other.m_applications;
}

CRole& CRole::operator=(const CRole& other) {
    if (this == &other) return *this;
    assertModelLockFree();
    // scoped_lock takes both friend locks with deadlock avoidance, so two roles assigned to each
    // other on two threads at once cannot block for good.
    std::scoped_lock f(m_friendMutex, other.m_friendMutex);
    CModelLock lock;
    m_data = other.m_data;
    m_friends = other.m_friends;
    m_applications = other.m_applications;
    return *this;
}

// The friend list is converted first; then both locks are held together while the record and the
// friends change, so a reader under either lock never sees a half-filled role. Fields not written
// here, such as area, pcards and guiding, keep their values, as do the applications.
void CRole::initData(const Common::RoleData& d, bool reconn) {
    // Built before any lock is taken.
    std::vector<Friend> friends;
    friends.reserve(d.friends_size());
    for (const auto& node : d.friends()) {
        Friend f;
        f.roleid = node.roleid();
        f.sex = static_cast<int>(node.sex());
        f.nickname = node.nickname();
        f.online = node.online();
        f.offered = node.offered();
        for (const auto& line : node.msgs())
            f.msgs.push_back({node.roleid(), line.first(), line.second()});
        // Lines that arrive with the record count as new, so such a friend sorts ahead of a quiet
        // one with the same online state.
        f.hasNewMsg = !f.msgs.empty();
        friends.push_back(std::move(f));
    }

    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    CModelLock lock;
    m_data.roleid = d.roleid();
    m_data.nickname = d.nickname();
    m_data.avatar = d.avatar();
    m_data.sex = d.sex();
    m_data.level = d.level();
    m_data.exp = d.exp();
    m_data.lev_exp = d.lev_exp();
    m_data.win = d.win();
    m_data.lose = d.lose();
    m_data.escape = d.escape();
    m_data.coins = d.coins();
    m_data.tickets = d.tickets();
    m_data.wealth = d.wealth();
    m_data.on_hero = d.on_hero();
    m_data.on_dice = d.on_dice();
    m_data.on_domain = d.on_domain();
    m_data.rank = d.rank();
    if (!reconn) {
        // A reconnection login lands mid-game or mid-room: the seat stays until a restore says
        // otherwise, and the open conversation stays open.
        m_data.chatFriend = 0;
        m_data.seat = 0;
    }
    m_data.signStamp = d.sign_in().first();
    m_data.signTimes = d.sign_in().second();
    m_data.mails.clear();
    m_data.mailCheck = true;
    // Only the given date's entry is written; amounts under other dates stay in the map.
    if (d.has_day_wealth()) m_data.dayWealth[d.day_wealth().first()] = d.day_wealth().second();
    m_data.heros.assign(d.heros().begin(), d.heros().end());
    // addBagItemLocked adds to what is there, so without this a second login would double the
    // counts of stacking ids and repeat the other entries.
    m_data.bag.clear();
    for (const auto& item : d.bag_items())
        addBagItemLocked(item.first(), item.second());
    m_friends = std::move(friends);
    sortFriendsLocked();
}

// Compares first, reports second and writes last, taking the model lock twice so that it is free
// during the callback. From level 4, an update to 5 runs the callback and returns true; an update
// to 4 skips it and returns false, but the data is still copied.
bool CRole::updateBase(const Terminal::UpdateBaseData& u,
                       const std::function<void()>& beforeLevelUp) {
    bool rose;
    {
        CModelLock lock;
        rose = u.level() > m_data.level;
    }
    // The report reads the role itself and calls out of the process: no lock may be held.
    if (rose && beforeLevelUp) beforeLevelUp();

    CModelLock lock;
    m_data.level = u.level();
    m_data.exp = u.exp();
    m_data.lev_exp = u.lev_exp();
    m_data.win = u.win();
    m_data.lose = u.lose();
    m_data.escape = u.escape();
    m_data.rank = u.rank();
    m_data.coins = u.coins();
    m_data.tickets = u.tickets();
    m_data.wealth = u.wealth();
    m_data.dayWealth[u.day_wealth().first()] = u.day_wealth().second();
    return rose;
}

RoleRecord CRole::snapshot() const {
    CModelLock lock;
    return m_data;
}

// Reads the three ids under one lock, so a sum never mixes equipment from before and after a
// change made through update().
CRole::Ids CRole::equipped() const {
    CModelLock lock;
    return {m_data.on_dice, m_data.on_domain, m_data.on_hero};
}

// The ids are copied out and the model lock is released before the item tables, which have their
// own lock, are searched. With 3 for the dice, 2 for the domain and 5 for the hero the sum is 10;
// if the domain is not found it is 8.
int CRole::luckv() const {
    assertModelLockFree();
    const Ids ids = equipped();
    const CGameCfg* cfg = CGameCfg::instance();
    int sum = 0;
    CGameCfg::ItemCfg item;
    if (cfg->findItem(ids.dice, &item)) sum += item.luckv();
    // The message is reused, so the dice's fields are wiped before the domain is looked up.
    item.Clear();
    if (cfg->findItem(ids.domain, &item)) sum += item.luckv();
    CGameCfg::HeroCfg hero;
    if (cfg->findHero(ids.hero, &hero)) sum += hero.luckv();
    return sum;
}

int CRole::cashpct() const {
    assertModelLockFree();
    const Ids ids = equipped();
    const CGameCfg* cfg = CGameCfg::instance();
    int sum = 0;
    CGameCfg::ItemCfg item;
    if (cfg->findItem(ids.dice, &item)) sum += item.cashpct();
    item.Clear();
    if (cfg->findItem(ids.domain, &item)) sum += item.cashpct();
    CGameCfg::HeroCfg hero;
    if (cfg->findHero(ids.hero, &hero)) sum += hero.cashpct();
    return sum;
}

std::string CRole::todayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_mon counts from 0, so a tm_mon of 2 and a tm_mday of 5 end the text in 03-05. The text is
    // a key into dayWealth, so its format must equal that of the dates the server sends or the
    // lookup misses.
    std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

int CRole::day_wealth() {
    const std::string today = todayText();
    CModelLock lock;
    return m_data.dayWealth[today];
}

bool CRole::hasHero(int id) const {
    CModelLock lock;
    return std::find(m_data.heros.begin(), m_data.heros.end(), id) != m_data.heros.end();
}

void CRole::addHero(int id) {
    CModelLock lock;
    m_data.heros.push_back(id);
}

bool CRole::hasBagItem(int id) const {
    CModelLock lock;
    return std::any_of(m_data.bag.begin(), m_data.bag.end(),
                       [id](const ItemCount& e) { return e.first == id; });
}

void CRole::addBagItem(int id, int count) {
    CModelLock lock;
    addBagItemLocked(id, count);
}

// The caller holds the model lock, as initData already does when it fills the bag. With 905 at 2,
// adding 3 makes that entry 5; adding id 100 twice gives two entries, each with its own count.
void CRole::addBagItemLocked(int id, int count) {
    if (id >= kStackFirst && id <= kStackLast) {
        for (auto& e : m_data.bag) {
            if (e.first == id) {
                e.second += count;
                return;
            }
        }
    }
    m_data.bag.emplace_back(id, count);
}

// With two entries of id 100 at 3 and 1, removing 1 leaves the first at 2, carries on and erases
// the second.
void CRole::eraseBagItem(int id, int count) {
    CModelLock lock;
    for (auto it = m_data.bag.begin(); it != m_data.bag.end(); ++it) {
        if (it->first != id) continue;
        it->second -= count;
        if (it->second <= 0) {
            // The erase invalidates the iterator, so the loop has to end here.
            m_data.bag.erase(it);
            return;
        }
    }
}

// ---- friends and applications ----

std::vector<Friend> CRole::friends() const {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    return m_friends;
}

std::vector<FriendApplication> CRole::applications() const {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    return m_applications;
}

Friend CRole::getAFriend(uint32_t roleid) const {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    for (const auto& fr : m_friends)
        if (fr.roleid == roleid) return fr;
    return Friend{};
}

void CRole::addFriend(const Friend& fr) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    m_friends.push_back(fr);
}

void CRole::onlineFriend(uint32_t roleid, bool online) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    for (auto& fr : m_friends)
        if (fr.roleid == roleid) fr.online = online;
}

// A line for a role that is not in the list is dropped. The next sort uses the flag raised here to
// move the friend up.
void CRole::addFriendMsg(uint32_t friendId, const ChatNode& line) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    for (auto& fr : m_friends) {
        if (fr.roleid != friendId) continue;
        fr.msgs.push_back(line);
        fr.hasNewMsg = true;
        return;
    }
}

void CRole::delFriend(uint32_t roleid) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    m_friends.erase(std::remove_if(m_friends.begin(), m_friends.end(),
                                   [roleid](const Friend& fr) { return fr.roleid == roleid; }),
                    m_friends.end());
}

void CRole::updateFriendList() {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    sortFriendsLocked();
}

// The caller holds the friend lock. Online state outranks messages: online 3 with new messages
// comes first, then online 7 without, then offline 9 with some.
void CRole::sortFriendsLocked() {
    std::stable_sort(m_friends.begin(), m_friends.end(), [](const Friend& a, const Friend& b) {
        if (a.online != b.online) return a.online;
        if (a.hasNewMsg != b.hasNewMsg) return a.hasNewMsg;
        return a.roleid > b.roleid;
    });
}

// A repeated application keeps its position. Search and insertion share one lock, so two threads
// cannot both insert the same role.
void CRole::addApplication(const FriendApplication& app) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    for (auto& a : m_applications) {
        if (a.roleid != app.roleid) continue;
        a.nickname = app.nickname;
        a.dtime = app.dtime;
        return;
    }
    m_applications.insert(m_applications.begin(), app);
}

// An index fits only the list it was read from: hold friendMutex() from applications() until this
// call, or another thread may shift the entries. On false, `removed` is left untouched.
bool CRole::delApplication(std::size_t index, FriendApplication* removed) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    if (index >= m_applications.size()) return false;
    if (removed) *removed = m_applications[index];
    m_applications.erase(m_applications.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Calls delApplication() with the friend lock held, which works because the mutex is recursive;
// the outer lock keeps the index valid until the removal.
bool CRole::delApplicationOf(uint32_t roleid, FriendApplication* removed) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    for (std::size_t i = 0; i < m_applications.size(); ++i)
        if (m_applications[i].roleid == roleid) return delApplication(i, removed);
    return false;
}

// ---- mails ----

std::vector<Mail> CRole::mails() const {
    CModelLock lock;
    return m_data.mails;
}

void CRole::addMail(const Mail& mail) {
    CModelLock lock;
    m_data.mails.push_back(mail);
}

Mail CRole::getAMail(uint32_t id) const {
    CModelLock lock;
    for (const auto& m : m_data.mails)
        if (m.id == id) return m;
    return Mail{};
}

void CRole::setMailState(uint32_t id, int state) {
    CModelLock lock;
    for (auto& m : m_data.mails)
        if (m.id == id) m.state = state;
}

// Scans the whole list, since sorting by state first means the largest id need not be in front. An
// empty list gives 0.
uint32_t CRole::getMailMaxId() const {
    CModelLock lock;
    uint32_t maxId = 0;
    for (const auto& m : m_data.mails)
        maxId = std::max(maxId, m.id);
    return maxId;
}

int CRole::unreadMailCount() const {
    CModelLock lock;
    return static_cast<int>(std::count_if(m_data.mails.begin(), m_data.mails.end(),
                                          [](const Mail& m) { return m.state == Mail::kUnread; }));
}

// Relies on the numeric order of the state values. Unread 4 and 7 with read 9 become 7, 4, 9.
void CRole::updateMailList() {
    CModelLock lock;
    std::stable_sort(m_data.mails.begin(), m_data.mails.end(), [](const Mail& a, const Mail& b) {
        if (a.state != b.state) return a.state < b.state;
        return a.id > b.id;
    });
}

// ---- plain fields ----

#define TOLV_ROLE_GET(type, name) \
    type CRole::name() const {    \
        CModelLock lock;          \
        return m_data.name;       \
    }
// The field is a separate argument because the names differ: setOnHero writes on_hero.
#define TOLV_ROLE_SET(type, name, member) \
    void CRole::name(type v) {            \
        CModelLock lock;                  \
        member = v;                       \
    }

// The result is copied before the lock is released. Two getters in a row are two separate steps,
// so fields that must match each other should come from one snapshot().
TOLV_ROLE_GET(int, area)
TOLV_ROLE_GET(uint32_t, roleid)
TOLV_ROLE_GET(int, sex)
TOLV_ROLE_GET(std::string, nickname)
TOLV_ROLE_GET(std::string, avatar)
TOLV_ROLE_GET(int, level)
TOLV_ROLE_GET(int, exp)
TOLV_ROLE_GET(int, lev_exp)
TOLV_ROLE_GET(int, win)
TOLV_ROLE_GET(int, lose)
TOLV_ROLE_GET(int, escape)
TOLV_ROLE_GET(int, coins)
TOLV_ROLE_GET(int, tickets)
TOLV_ROLE_GET(int, wealth)
TOLV_ROLE_GET(int, on_hero)
TOLV_ROLE_GET(int, on_dice)
TOLV_ROLE_GET(int, on_domain)
TOLV_ROLE_GET(int, rank)
TOLV_ROLE_GET(int, signTimes)
TOLV_ROLE_GET(int, signStamp)
TOLV_ROLE_GET(std::vector<int>, heros)
TOLV_ROLE_GET(std::vector<CRole::ItemCount>, bag)
using DayWealth = std::map<std::string, int>;
// The alias is needed because the preprocessor would split the map type at its comma into two
// macro arguments.
TOLV_ROLE_GET(DayWealth, dayWealth)

TOLV_ROLE_GET(int, seat)
TOLV_ROLE_GET(std::vector<CRole::ItemCount>, pcards)
TOLV_ROLE_GET(uint32_t, chatFriend)
TOLV_ROLE_GET(bool, mailCheck)
TOLV_ROLE_GET(int, guiding)

TOLV_ROLE_SET(int, setArea, m_data.area)
TOLV_ROLE_SET(int, setSex, m_data.sex)
TOLV_ROLE_SET(const std::string&, setNickname, m_data.nickname)
TOLV_ROLE_SET(const std::string&, setAvatar, m_data.avatar)
TOLV_ROLE_SET(int, setLevel, m_data.level)
TOLV_ROLE_SET(int, setCoins, m_data.coins)
TOLV_ROLE_SET(int, setTickets, m_data.tickets)
TOLV_ROLE_SET(int, setWealth, m_data.wealth)
TOLV_ROLE_SET(int, setOnHero, m_data.on_hero)
TOLV_ROLE_SET(int, setOnDice, m_data.on_dice)
TOLV_ROLE_SET(int, setOnDomain, m_data.on_domain)
TOLV_ROLE_SET(int, setRank, m_data.rank)
TOLV_ROLE_SET(int, setSignTimes, m_data.signTimes)
TOLV_ROLE_SET(int, setSignStamp, m_data.signStamp)
TOLV_ROLE_SET(int, setSeat, m_data.seat)
TOLV_ROLE_SET(const std::vector<CRole::ItemCount>&, setPcards, m_data.pcards)
TOLV_ROLE_SET(uint32_t, setChatFriend, m_data.chatFriend)
TOLV_ROLE_SET(bool, setMailCheck, m_data.mailCheck)
TOLV_ROLE_SET(int, setGuiding, m_data.guiding)

#undef TOLV_ROLE_GET
#undef TOLV_ROLE_SET
