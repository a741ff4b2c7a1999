/*
 * Answers a rank board ask by merging stored and in-memory roles into one map, sorting it once per
 * board and appending the rows to a single answer. Nothing is kept between asks, so each one reads
 * all roles from the store again.
 */
#include "gate/CRanks.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"

namespace tolvsrv {

void CRanks::addRoutes(CRouteTable& table) {
    table.add(cmd::kListRankBoard, CRouteTable::Needs::kRole,
              [this](const ConnectionPtr& conn, GateSession&, OnlineRole*, const Frame&) {
                  m_ctx.send(conn, cmd::kListRankBoard, err::kOk, boards());
              });
}

Terminal::ListRandBoard CRanks::boards() {
    // The store holds every role; a role in memory may be newer than its row.
    std::map<uint32_t, RoleRecord> roles;
    for (RoleRecord& r : m_ctx.store.allRoles())
        roles[r.roleid] = std::move(r);
    // Has to run after the store's rows, so that the copy in memory overwrites the stored one.
    for (const auto& o : m_online.all())
        roles[o.first] = o.second.role;

    Terminal::ListRandBoard out;
    for (int t : {kWeek, kSummary, kScore}) {
        auto value = [t](const RoleRecord& r) {
            return t == kWeek ? r.weekWealth : t == kSummary ? r.wealth : r.rank;
        };
        // These point into the map, which must not change until the rows are written out.
        std::vector<const RoleRecord*> rows;
        for (const auto& e : roles)
            if (!e.second.bot) rows.push_back(&e.second);
        const size_t n = std::min(rows.size(), static_cast<size_t>(kRowsPerBoard));
        // Only the first n rows are put in order: of 500 roles, 20 are sorted and the rest are
        // left as they fall.
        std::partial_sort(rows.begin(), rows.begin() + n, rows.end(),
                          [&value](const RoleRecord* a, const RoleRecord* b) {
                              const int va = value(*a), vb = value(*b);
                              return va != vb ? va > vb : a->roleid < b->roleid;
                          });
        for (size_t i = 0; i < n; ++i) {
            const RoleRecord& r = *rows[i];
            Terminal::ListRandBoard::ITEM* item = out.add_items();
            item->set_roleid(r.roleid);
            item->set_nickname(r.nickname);
            item->set_sex(r.sex);
            item->set_t(t);
            item->set_v(value(r));
            item->set_avatar(r.avatar);
        }
    }
    return out;
}

}  // namespace tolvsrv
