#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common.pb.h"
#include "control/CModelLock.h"
#include "control/Friend.h"
#include "control/FriendApplication.h"
#include "control/Mail.h"
#include "control/RoleRecord.h"
#include "terminal.pb.h"

// One role as the client sees it: the player's own role, a role seated in the room, or a role
// looked at in the lobby.
//
// Handlers write it on the message thread while scenes read it on the main thread, so every
// member function locks for itself and returns copies:
//  - the friend and application lists are guarded by friendMutex() (the control core's friend
//    lock when this is the own role; callers may hold it across several calls);
//  - every other field is one RoleRecord guarded by the model lock (CModelLock), which is a
//    leaf: this class takes the friend lock first when it needs both, and never calls out while
//    holding either. snapshot() and update() read and write the record whole; the single-field
//    getters and setters are each one such step.
// Never call a friend operation while holding the model lock.
class CRole {
  public:
    using ItemCount = RoleRecord::ItemCount;

    CRole() = default;
    CRole(const CRole& other);
    CRole& operator=(const CRole& other);

    // Replaces the content from a full role record. `reconn`: the answer to a login resent after
    // the gate link dropped, which keeps the seat and the open conversation.
    void initData(const Common::RoleData& data, bool reconn = false);
    // Copies the base data. When the level rises, `beforeLevelUp` runs first, with no lock held
    // and the old values still in place. Returns whether the level rose.
    bool updateBase(const Terminal::UpdateBaseData& u,
                    const std::function<void()>& beforeLevelUp = nullptr);

    // Every plain field at one moment.
    RoleRecord snapshot() const;
    // Runs `fn` on the record under the model lock: several fields change as one step. `fn`
    // must not lock anything or call out (the model lock is a leaf).
    template <class Fn>
    void update(Fn&& fn);

    // Sums over the equipped dice, domain and hero; an id the item tables lack counts 0.
    int luckv() const;
    int cashpct() const;

    // The wealth under today's local date ("%d-%02d-%02d"); an absent date is entered as 0.
    int day_wealth();
    static std::string todayText();

    bool hasHero(int id) const;
    void addHero(int id);
    bool hasBagItem(int id) const;
    // Ids 900-999 stack onto an existing entry; everything else is a new entry.
    void addBagItem(int id, int count);
    // Subtracts `count` from each entry of `id` in turn until one drops to 0 or less, which is
    // removed; the server stays authoritative for the bag.
    void eraseBagItem(int id, int count);

    // ---- friends and applications (friend lock) ----
    std::recursive_mutex& friendMutex() const { return m_friendMutex; }
    std::vector<Friend> friends() const;
    std::vector<FriendApplication> applications() const;
    // A copy; role id 0 when absent.
    Friend getAFriend(uint32_t roleid) const;
    void addFriend(const Friend& f);
    void onlineFriend(uint32_t roleid, bool online);
    void addFriendMsg(uint32_t friendId, const ChatNode& line);
    void delFriend(uint32_t roleid);
    // Online first, then those with new messages, then the larger role id first.
    void updateFriendList();
    // A second application from the same role updates it in place; a new one goes first.
    void addApplication(const FriendApplication& app);
    // Removes the application at `index`; false when there is none there.
    bool delApplication(std::size_t index, FriendApplication* removed = nullptr);
    // Removes the application of `roleid`; false when there is none.
    bool delApplicationOf(uint32_t roleid, FriendApplication* removed = nullptr);

    // ---- mails ----
    std::vector<Mail> mails() const;
    void addMail(const Mail& mail);
    // A copy; all empty when absent.
    Mail getAMail(uint32_t id) const;
    void setMailState(uint32_t id, int state);
    uint32_t getMailMaxId() const;
    int unreadMailCount() const;
    // Unread, read, finished; then the larger id first.
    void updateMailList();

    // ---- plain fields ----
    int area() const;
    uint32_t roleid() const;
    int sex() const;
    std::string nickname() const;
    std::string avatar() const;
    int level() const;
    int exp() const;
    int lev_exp() const;
    int win() const;
    int lose() const;
    int escape() const;
    int coins() const;
    int tickets() const;
    int wealth() const;
    int on_hero() const;
    int on_dice() const;
    int on_domain() const;
    int rank() const;
    int signTimes() const;
    int signStamp() const;
    std::vector<int> heros() const;
    std::vector<ItemCount> bag() const;
    std::map<std::string, int> dayWealth() const;
    int seat() const;
    std::vector<ItemCount> pcards() const;
    uint32_t chatFriend() const;
    bool mailCheck() const;
    int guiding() const;

    void setArea(int v);
    void setSex(int v);
    void setNickname(const std::string& v);
    void setAvatar(const std::string& v);
    void setLevel(int v);
    void setCoins(int v);
    void setTickets(int v);
    void setWealth(int v);
    void setOnHero(int v);
    void setOnDice(int v);
    void setOnDomain(int v);
    void setRank(int v);
    void setSignTimes(int v);
    void setSignStamp(int v);
    void setSeat(int v);
    void setPcards(const std::vector<ItemCount>& v);
    void setChatFriend(uint32_t v);
    void setMailCheck(bool v);
    void setGuiding(int v);

  private:
    struct Ids {
        int dice = 0, domain = 0, hero = 0;
    };
    Ids equipped() const;
    void addBagItemLocked(int id, int count);
    void sortFriendsLocked();

    RoleRecord m_data;  // model lock

    // Friend lock
    mutable std::recursive_mutex m_friendMutex;
    std::vector<Friend> m_friends;
    std::vector<FriendApplication> m_applications;
};

template <class Fn>
void CRole::update(Fn&& fn) {
    CModelLock lock;
    fn(m_data);
}
