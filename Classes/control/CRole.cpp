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

constexpr int kStackFirst = 900;
constexpr int kStackLast = 999;

}  // namespace

CRole::CRole(const CRole& other) {
    assertModelLockFree();
    FriendGuard f(other.m_friendMutex);
    CModelLock lock;
    copyFrom(other);
}

CRole& CRole::operator=(const CRole& other) {
    if (this == &other) return *this;
    assertModelLockFree();
    std::scoped_lock f(m_friendMutex, other.m_friendMutex);
    CModelLock lock;
    copyFrom(other);
    return *this;
}

void CRole::copyFrom(const CRole& o) {
    m_area = o.m_area;
    m_roleid = o.m_roleid;
    m_sex = o.m_sex;
    m_nickname = o.m_nickname;
    m_avatar = o.m_avatar;
    m_level = o.m_level;
    m_exp = o.m_exp;
    m_lev_exp = o.m_lev_exp;
    m_win = o.m_win;
    m_lose = o.m_lose;
    m_escape = o.m_escape;
    m_coins = o.m_coins;
    m_tickets = o.m_tickets;
    m_wealth = o.m_wealth;
    m_on_hero = o.m_on_hero;
    m_on_dice = o.m_on_dice;
    m_on_domain = o.m_on_domain;
    m_rank = o.m_rank;
    m_signTimes = o.m_signTimes;
    m_signStamp = o.m_signStamp;
    m_heros = o.m_heros;
    m_bag = o.m_bag;
    m_dayWealth = o.m_dayWealth;
    m_seat = o.m_seat;
    m_pcards = o.m_pcards;
    m_chatFriend = o.m_chatFriend;
    m_mails = o.m_mails;
    m_mailCheck = o.m_mailCheck;
    m_guiding = o.m_guiding;
    m_friends = o.m_friends;
    m_applications = o.m_applications;
}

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
        for (const auto& line : node.msgs())
            f.msgs.push_back({node.roleid(), line.first(), line.second()});
        f.hasNewMsg = !f.msgs.empty();
        friends.push_back(std::move(f));
    }

    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    CModelLock lock;
    m_roleid = d.roleid();
    m_nickname = d.nickname();
    m_avatar = d.avatar();
    m_sex = d.sex();
    m_level = d.level();
    m_exp = d.exp();
    m_lev_exp = d.lev_exp();
    m_win = d.win();
    m_lose = d.lose();
    m_escape = d.escape();
    m_coins = d.coins();
    m_tickets = d.tickets();
    m_wealth = d.wealth();
    m_on_hero = d.on_hero();
    m_on_dice = d.on_dice();
    m_on_domain = d.on_domain();
    m_rank = d.rank();
    if (!reconn) {
        // A reconnection login lands mid-game or mid-room: the seat stays until a restore says
        // otherwise, and the open conversation stays open.
        m_chatFriend = 0;
        m_seat = 0;
    }
    m_signStamp = d.sign_in().first();
    m_signTimes = d.sign_in().second();
    m_mails.clear();
    m_mailCheck = true;
    if (d.has_day_wealth()) m_dayWealth[d.day_wealth().first()] = d.day_wealth().second();
    m_heros.assign(d.heros().begin(), d.heros().end());
    m_bag.clear();
    for (const auto& item : d.bag_items())
        addBagItemLocked(item.first(), item.second());
    m_friends = std::move(friends);
    sortFriendsLocked();
}

bool CRole::updateBase(const Terminal::UpdateBaseData& u,
                       const std::function<void()>& beforeLevelUp) {
    bool rose;
    {
        CModelLock lock;
        rose = u.level() > m_level;
    }
    // The report reads the role itself and calls out of the process: no lock may be held.
    if (rose && beforeLevelUp) beforeLevelUp();

    CModelLock lock;
    m_level = u.level();
    m_exp = u.exp();
    m_lev_exp = u.lev_exp();
    m_win = u.win();
    m_lose = u.lose();
    m_escape = u.escape();
    m_rank = u.rank();
    m_coins = u.coins();
    m_tickets = u.tickets();
    m_wealth = u.wealth();
    m_dayWealth[u.day_wealth().first()] = u.day_wealth().second();
    return rose;
}

CRole::Ids CRole::equipped() const {
    CModelLock lock;
    return {m_on_dice, m_on_domain, m_on_hero};
}

int CRole::luckv() const {
    assertModelLockFree();
    const Ids ids = equipped();
    const CGameCfg* cfg = CGameCfg::instance();
    int sum = 0;
    CGameCfg::ItemCfg item;
    if (cfg->findItem(ids.dice, &item)) sum += item.luckv();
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
    std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

int CRole::day_wealth() {
    const std::string today = todayText();
    CModelLock lock;
    return m_dayWealth[today];
}

bool CRole::hasHero(int id) const {
    CModelLock lock;
    return std::find(m_heros.begin(), m_heros.end(), id) != m_heros.end();
}

void CRole::addHero(int id) {
    CModelLock lock;
    m_heros.push_back(id);
}

bool CRole::hasBagItem(int id) const {
    CModelLock lock;
    return std::any_of(m_bag.begin(), m_bag.end(),
                       [id](const ItemCount& e) { return e.first == id; });
}

void CRole::addBagItem(int id, int count) {
    CModelLock lock;
    addBagItemLocked(id, count);
}

void CRole::addBagItemLocked(int id, int count) {
    if (id >= kStackFirst && id <= kStackLast) {
        for (auto& e : m_bag) {
            if (e.first == id) {
                e.second += count;
                return;
            }
        }
    }
    m_bag.emplace_back(id, count);
}

void CRole::eraseBagItem(int id, int count) {
    CModelLock lock;
    for (auto it = m_bag.begin(); it != m_bag.end(); ++it) {
        if (it->first != id) continue;
        it->second -= count;
        if (it->second <= 0) {
            m_bag.erase(it);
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

void CRole::sortFriendsLocked() {
    std::stable_sort(m_friends.begin(), m_friends.end(), [](const Friend& a, const Friend& b) {
        if (a.online != b.online) return a.online;
        if (a.hasNewMsg != b.hasNewMsg) return a.hasNewMsg;
        return a.roleid > b.roleid;
    });
}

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

bool CRole::delApplication(std::size_t index, FriendApplication* removed) {
    assertModelLockFree();
    FriendGuard f(m_friendMutex);
    if (index >= m_applications.size()) return false;
    if (removed) *removed = m_applications[index];
    m_applications.erase(m_applications.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// ---- mails ----

std::vector<Mail> CRole::mails() const {
    CModelLock lock;
    return m_mails;
}

void CRole::addMail(const Mail& mail) {
    CModelLock lock;
    m_mails.push_back(mail);
}

Mail CRole::getAMail(uint32_t id) const {
    CModelLock lock;
    for (const auto& m : m_mails)
        if (m.id == id) return m;
    return Mail{};
}

void CRole::setMailState(uint32_t id, int state) {
    CModelLock lock;
    for (auto& m : m_mails)
        if (m.id == id) m.state = state;
}

uint32_t CRole::getMailMaxId() const {
    CModelLock lock;
    uint32_t maxId = 0;
    for (const auto& m : m_mails)
        maxId = std::max(maxId, m.id);
    return maxId;
}

int CRole::unreadMailCount() const {
    CModelLock lock;
    return static_cast<int>(std::count_if(m_mails.begin(), m_mails.end(),
                                          [](const Mail& m) { return m.state == Mail::kUnread; }));
}

void CRole::updateMailList() {
    CModelLock lock;
    std::stable_sort(m_mails.begin(), m_mails.end(), [](const Mail& a, const Mail& b) {
        if (a.state != b.state) return a.state < b.state;
        return a.id > b.id;
    });
}

// ---- plain fields ----

#define TOLV_ROLE_GET(type, name, member) \
    type CRole::name() const {            \
        CModelLock lock;                  \
        return member;                    \
    }
#define TOLV_ROLE_SET(type, name, member) \
    void CRole::name(type v) {            \
        CModelLock lock;                  \
        member = v;                       \
    }

TOLV_ROLE_GET(int, area, m_area)
TOLV_ROLE_GET(uint32_t, roleid, m_roleid)
TOLV_ROLE_GET(int, sex, m_sex)
TOLV_ROLE_GET(std::string, nickname, m_nickname)
TOLV_ROLE_GET(std::string, avatar, m_avatar)
TOLV_ROLE_GET(int, level, m_level)
TOLV_ROLE_GET(int, exp, m_exp)
TOLV_ROLE_GET(int, lev_exp, m_lev_exp)
TOLV_ROLE_GET(int, win, m_win)
TOLV_ROLE_GET(int, lose, m_lose)
TOLV_ROLE_GET(int, escape, m_escape)
TOLV_ROLE_GET(int, coins, m_coins)
TOLV_ROLE_GET(int, tickets, m_tickets)
TOLV_ROLE_GET(int, wealth, m_wealth)
TOLV_ROLE_GET(int, on_hero, m_on_hero)
TOLV_ROLE_GET(int, on_dice, m_on_dice)
TOLV_ROLE_GET(int, on_domain, m_on_domain)
TOLV_ROLE_GET(int, rank, m_rank)
TOLV_ROLE_GET(int, signTimes, m_signTimes)
TOLV_ROLE_GET(int, signStamp, m_signStamp)
TOLV_ROLE_GET(std::vector<int>, heros, m_heros)
TOLV_ROLE_GET(std::vector<CRole::ItemCount>, bag, m_bag)
std::map<std::string, int> CRole::dayWealth() const {
    CModelLock lock;
    return m_dayWealth;
}

TOLV_ROLE_GET(int, seat, m_seat)
TOLV_ROLE_GET(std::vector<CRole::ItemCount>, pcards, m_pcards)
TOLV_ROLE_GET(uint32_t, chatFriend, m_chatFriend)
TOLV_ROLE_GET(bool, mailCheck, m_mailCheck)
TOLV_ROLE_GET(int, guiding, m_guiding)

TOLV_ROLE_SET(int, setArea, m_area)
TOLV_ROLE_SET(int, setSex, m_sex)
TOLV_ROLE_SET(const std::string&, setNickname, m_nickname)
TOLV_ROLE_SET(const std::string&, setAvatar, m_avatar)
TOLV_ROLE_SET(int, setLevel, m_level)
TOLV_ROLE_SET(int, setCoins, m_coins)
TOLV_ROLE_SET(int, setTickets, m_tickets)
TOLV_ROLE_SET(int, setWealth, m_wealth)
TOLV_ROLE_SET(int, setOnHero, m_on_hero)
TOLV_ROLE_SET(int, setOnDice, m_on_dice)
TOLV_ROLE_SET(int, setOnDomain, m_on_domain)
TOLV_ROLE_SET(int, setRank, m_rank)
TOLV_ROLE_SET(int, setSignTimes, m_signTimes)
TOLV_ROLE_SET(int, setSignStamp, m_signStamp)
TOLV_ROLE_SET(int, setSeat, m_seat)
TOLV_ROLE_SET(const std::vector<CRole::ItemCount>&, setPcards, m_pcards)
TOLV_ROLE_SET(uint32_t, setChatFriend, m_chatFriend)
TOLV_ROLE_SET(bool, setMailCheck, m_mailCheck)
TOLV_ROLE_SET(int, setGuiding, m_guiding)

#undef TOLV_ROLE_GET
#undef TOLV_ROLE_SET
