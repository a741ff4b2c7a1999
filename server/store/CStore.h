#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/OrderRecord.h"
#include "store/RoleRecord.h"

namespace tolvsrv {

struct AccountRecord {
    int64_t id = 0;
    std::string key;  // "usr" for own accounts, "<cid>:<openid>" for platforms
    std::string salt;
    std::string verifier;  // empty for platform accounts
};

// Accounts and roles in one SQLite file. Every statement is prepared with bound parameters.
// Used from the server's one event-loop thread only.
class CStore {
  public:
    static constexpr uint32_t kFirstRoleId = 10001;
    static constexpr uint32_t kFirstBotId = 900001;
    static constexpr int kBotCount = 9;

    CStore() = default;
    ~CStore();
    CStore(const CStore&) = delete;
    CStore& operator=(const CStore&) = delete;

    // Opens (creating when absent) the database file; ":memory:" works for tests.
    bool open(const std::string& path);

    std::optional<AccountRecord> findAccount(const std::string& key);
    // Creates an own account whose password digest is stored only as a salted verifier.
    std::optional<AccountRecord> createAccount(const std::string& key,
                                               const std::string& clientDigest);
    // Stores an own account whose salt and verifier were made already (the gateway hashes off
    // its loop).
    std::optional<AccountRecord> createAccount(const std::string& key, const std::string& salt,
                                               const std::string& verifier);
    std::optional<AccountRecord> createPlatformAccount(const std::string& key);
    bool checkPassword(const AccountRecord& account, const std::string& clientDigest) const;

    std::optional<RoleRecord> roleOf(int64_t account, int area);
    std::optional<RoleRecord> roleById(uint32_t roleid);
    bool nicknameTaken(const std::string& nickname);
    // Inserts the role with the next free id and writes the id back.
    bool createRole(RoleRecord& role);
    bool saveRole(const RoleRecord& role);
    std::vector<RoleRecord> allRoles();

    enum class OrderPlaced { kPlaced, kRepeatedRequest, kFailed };
    // Keeps a new unpaid order under a fresh order id, never one given before in this data
    // (ids of removed orders are not reused either), and writes the id back. A request id is
    // accepted once.
    OrderPlaced placeOrder(OrderRecord& order);
    std::optional<OrderRecord> orderById(const std::string& orderid);
    size_t orderCount();
    // The unpaid order whose order id, request id and role all match is marked paid and
    // `credit` is run with it, in one transaction: when `credit` fails (or the commit does)
    // the order stays unpaid and what `credit` wrote through this store is undone. A commit
    // that fails after `credit` succeeded also runs `uncredit`, for what `credit` changed
    // outside the store. Nullopt when no such order is waiting or it was not paid.
    using OrderStep = std::function<bool(const OrderRecord&)>;
    std::optional<OrderRecord> payOrder(const std::string& orderid, const std::string& requestid,
                                        uint32_t roleid, const OrderStep& credit,
                                        const OrderStep& uncredit = {});

    // Removes every account, every role but the computer players' and every order (test
    // resets).
    bool clearPeople();
    // The computer players' roles, created on first use.
    void ensureBots();

    // The open database, for the stores that keep their own tables in it (CSocialStore).
    sqlite3* db() const { return m_db; }

  private:
    bool exec(const char* sql);
    std::optional<OrderRecord> queryOrder(const char* where, const std::string& a);
    std::optional<RoleRecord> queryRole(const char* sql, int64_t a, int64_t b, bool two);

    sqlite3* m_db = nullptr;
};

}  // namespace tolvsrv
