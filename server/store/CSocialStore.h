#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvsrv {

class CStore;

// Friends, friend applications, friend messages held for an offline role, and mails: tables of
// their own in the store's database. Used from the server's one event-loop thread only.
class CSocialStore {
  public:
    struct Application {
        uint32_t from = 0;
        std::string dtime;
        int64_t stamp = 0;
        bool seen = false;
    };
    struct HeldMsg {
        uint32_t author = 0;
        std::string msg;
        std::string dtime;
    };
    struct MailRecord {
        uint32_t id = 0;
        std::string name, title, sender, content;
        int state = 0;  // 0 unread, 1 read with items not taken, 2 done
        std::string dtime;
        std::vector<std::pair<int, int>> items;  // (item id, count)
    };

    explicit CSocialStore(CStore& store) : m_store(store) {}

    static bool createTables(sqlite3* db);
    static bool clearTables(sqlite3* db);

    // ---- friends (kept in both directions) ----
    std::vector<uint32_t> friendsOf(uint32_t role);
    bool areFriends(uint32_t a, uint32_t b);
    bool addFriends(uint32_t a, uint32_t b);
    bool removeFriends(uint32_t a, uint32_t b);

    // ---- applications, at their target ----
    // A repeat from the same role refreshes its time and makes it unseen again.
    bool putApplication(uint32_t target, const Application& app);
    std::optional<Application> application(uint32_t target, uint32_t from);
    bool removeApplication(uint32_t target, uint32_t from);
    // Newest first.
    std::vector<Application> unseenApplications(uint32_t target);
    bool markApplicationsSeen(uint32_t target);
    // Seen applications older than `stamp` go.
    bool expireSeenApplications(int64_t stamp);

    // ---- friend messages waiting for their recipient ----
    bool holdMessage(uint32_t target, const HeldMsg& m);
    // Oldest first; they are gone from the store afterwards.
    std::vector<HeldMsg> takeMessages(uint32_t target);

    // ---- mails ----
    // Gives the mail the role's next id (written back) and drops the oldest beyond `keep`.
    bool addMail(uint32_t role, MailRecord& mail, size_t keep);
    // Mails with an id above `after`, in id order.
    std::vector<MailRecord> mailsAfter(uint32_t role, uint32_t after);
    std::optional<MailRecord> mail(uint32_t role, uint32_t id);
    bool setMailState(uint32_t role, uint32_t id, int state);
    int unreadMails(uint32_t role);

  private:
    std::vector<std::pair<int, int>> mailItems(uint32_t role, uint32_t id);

    CStore& m_store;
};

}  // namespace tolvsrv
