/*
 * Sells items for coins or tickets and lets a role use or put on what it owns. Both requests work
 * in the same way: a refusal code is settled first without touching the role, and only a clean
 * result changes the record, saves it and confirms it to the client. An item's kind comes from its
 * id alone, and that kind decides where it is kept, whether it can be bought twice and what using
 * it does. Heroes live in a list of their own, while the rest lives in the bag.
 */
#include "gate/CMall.h"

#include <algorithm>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CLog.h"
#include "core/CText.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

// The hundreds of the id give the kind: 101 / 100 is 1, a hero; 2 is dice, 3 a domain, and 902 /
// 100 is 9, a consumable.
int category(int itemid) {
    return itemid / 100;
}

}  // namespace

CMall::CMall(CContext& ctx, COnlineRoles& online) : m_ctx(ctx), m_online(online) {}

void CMall::addRoutes(CRouteTable& table) {
    using Needs = CRouteTable::Needs;
    table.add(
        cmd::kListMallItem, Needs::kRole,
        [this](const ConnectionPtr& c, GateSession&, OnlineRole*, const Frame&) { onList(c); });
    table.add(cmd::kBuyMallItem, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onBuy(c, *me, f);
              });
    table.add(cmd::kUseItem, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onUse(c, *me, f);
              });
}

bool CMall::inBag(const RoleRecord& r, int itemid) {
    return std::any_of(r.bag.begin(), r.bag.end(),
                       [itemid](const auto& e) { return e.first == itemid && e.second > 0; });
}

bool CMall::ownsHero(const RoleRecord& r, int heroid) {
    return std::find(r.heros.begin(), r.heros.end(), heroid) != r.heros.end();
}

// A hero already owned is not listed twice. A consumable raises its existing entry, and the first
// of its kind falls through to a new entry of one.
void CMall::addOne(RoleRecord& r, int itemid) {
    if (category(itemid) == 1) {
        if (!ownsHero(r, itemid)) r.heros.push_back(itemid);
        return;
    }
    if (category(itemid) == 9) {
        for (auto& e : r.bag) {
            if (e.first == itemid) {
                e.second += 1;
                return;
            }
        }
    }
    r.bag.emplace_back(itemid, 1);
}

bool CMall::takeOne(RoleRecord& r, int itemid) {
    // Entries with no units left are passed over. Erasing invalidates the iterator, which is
    // harmless only because the function returns right after; an entry that reaches zero does not
    // stay in the bag.
    for (auto it = r.bag.begin(); it != r.bag.end(); ++it) {
        if (it->first != itemid || it->second <= 0) continue;
        if (--it->second <= 0) r.bag.erase(it);
        return true;
    }
    return false;
}

void CMall::onList(const ConnectionPtr& conn) {
    Terminal::ListMallItem list;
    for (const MallDef& m : m_ctx.items.mall()) {
        Terminal::MallNode* n = list.add_items();
        n->set_itemid(m.itemid);
        n->set_coins(m.coins);
        n->set_tickets(m.tickets);
    }
    m_ctx.send(conn, cmd::kListMallItem, err::kOk, list);
}

void CMall::onBuy(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::BuyMallItemAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    RoleRecord& r = me.role;
    const int itemid = ask.itemid();
    const MallDef* offer = m_ctx.items.mallItem(itemid);
    // An item may be sold in one currency only: with coins 500 and tickets 0, a purchase with
    // tickets gets price 0 and is refused below as not for sale. An unknown item gives 0 as well,
    // so the offer is not read when it is null.
    const int price = !offer ? 0 : ask.use_coins() ? offer->coins : offer->tickets;
    uint16_t refusal = err::kOk;
    if (!offer || price <= 0) {
        refusal = err::kNotForSale;
    } else if (category(itemid) >= 1 && category(itemid) <= 3 &&
               (ownsHero(r, itemid) || inBag(r, itemid))) {
        refusal = err::kOwned;
    } else if (ask.use_coins() && r.coins < price) {
        refusal = err::kNoCoins;
    } else if (!ask.use_coins() && r.tickets < price) {
        refusal = err::kNoTickets;
    }
    Terminal::BuyMallItemRes res;
    res.set_itemid(itemid);
    if (refusal == err::kOk) {
        (ask.use_coins() ? r.coins : r.tickets) -= price;
        addOne(r, itemid);
        m_online.save(r);
        CLog::line("gate: role %u bought item %d for %d %s", r.roleid, itemid, price,
                   ask.use_coins() ? "coins" : "tickets");
    } else {
        CLog::line("gate: role %u may not buy item %d (%s), refused with %u", r.roleid, itemid,
                   ask.use_coins() ? "coins" : "tickets", refusal);
    }
    // The balances go out with a refusal too, so the client always gets the server's current
    // amounts.
    res.set_cur_coins(r.coins);
    res.set_cur_tickets(r.tickets);
    m_ctx.send(conn, cmd::kBuyMallItem, refusal, res);
}

// The checks run from cheap to costly, with the store asked last. Bad UTF-8 is turned away before
// the width is measured and shares the code for a name that is too long. Widths of 4 and 10 are
// both still accepted.
uint16_t CMall::nameRefusal(const std::string& nickname) const {
    if (!CText::validUtf8(nickname) || nickname.size() > kMaxNameBytes) return err::kNameLong;
    const int width = CText::nicknameWidth(nickname);
    if (width < kMinNameWidth) return err::kNameShort;
    if (width > kMaxNameWidth) return err::kNameLong;
    const std::string low = CText::lower(nickname);
    for (const std::string& w : m_sensitive) {
        // An empty word is skipped because find() would report it in every name and no rename
        // could succeed. The name is lowered but the words are not, so a word has to be given in
        // lower case to match.
        if (!w.empty() && low.find(w) != std::string::npos) return err::kSensitive;
    }
    if (m_ctx.store.nicknameTaken(nickname)) return err::kNameTaken;
    return err::kOk;
}

void CMall::onUse(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::UseItemAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    RoleRecord& r = me.role;
    const int itemid = ask.itemid();
    const std::string& param = ask.param();
    uint16_t refusal = err::kOk;
    // Decides only, changes nothing. The new nickname is tested here, before the card is taken, so
    // a refused name does not cost the role its card.
    switch (category(itemid)) {
        case 1:
            if (!ownsHero(r, itemid)) refusal = err::kItemUnusable;
            break;
        case 2:
        case 3:
            if (!inBag(r, itemid)) refusal = err::kItemUnusable;
            break;
        case 9:
            if (!inBag(r, itemid)) {
                refusal = err::kItemUnusable;
            } else if (itemid == kRenameCard) {
                refusal = nameRefusal(param);
            }
            break;
        default:
            refusal = err::kItemUnusable;
            break;
    }
    Terminal::UseItemRes res;
    if (refusal != err::kOk) {
        CLog::line("gate: role %u may not use item %d, refused with %u", r.roleid, itemid, refusal);
        res.set_itemid(0);
        m_ctx.send(conn, cmd::kUseItem, refusal, res);
        return;
    }
    // Putting on a hero, dice or domain records the choice and leaves the item where it is. Only
    // consumables reach the default branch, since every other kind was refused above, and they
    // lose one unit.
    switch (category(itemid)) {
        case 1:
            r.onHero = itemid;
            break;
        case 2:
            r.onDice = itemid;
            break;
        case 3:
            r.onDomain = itemid;
            break;
        default:
            takeOne(r, itemid);
            if (itemid == kRenameCard) r.nickname = param;
            break;
    }
    m_online.save(r);
    res.set_itemid(itemid);
    res.set_param(param);
    m_ctx.send(conn, cmd::kUseItem, err::kOk, res);
}

}  // namespace tolvsrv
