// The store feature: the mall, recharge, the bag, equipment and heroes.
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "control/ParseBody.h"

namespace {

// The hero ids, both ends included. They are the same ids for which category() gives 1, so a
// change to this range has to be matched in onUseItemRes, which goes by category.
constexpr int kHeroFirst = 100;
constexpr int kHeroLast = 199;
constexpr int kRenameCard = 902;

// The kind of an item is its id without the last two digits, by integer division: 100 and 199 give
// 1, 250 gives 2, 902 gives 9.
int category(int itemid) {
    return itemid / 100;
}

}  // namespace

void CGameControl::addStoreHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kListMallItem, &CGameControl::onListMallItem, "onListMallItem"},
                     {cmd::kBuyMallItem, &CGameControl::onBuyMallItemRes, "onBuyMallItemRes"},
                     {cmd::kUseItem, &CGameControl::onUseItemRes, "onUseItemRes"},
                 });
}

// ---- asks ----

void CGameControl::sendListMallItem() {
    sendAsk(gateConn(), cmd::kListMallItem, nullptr, true);
}

void CGameControl::sendBuyMallItemAsk(int itemid, bool useCoins) {
    Terminal::BuyMallItemAsk ask;
    ask.set_itemid(itemid);
    ask.set_use_coins(useCoins);
    sendAsk(gateConn(), cmd::kBuyMallItem, &ask, true);
}

// For a rename, the nickname that ends up in the model is the param of the server's answer, not
// the text passed here.
void CGameControl::sendUseItemAsk(int itemid, const std::string& param) {
    Terminal::UseItemAsk ask;
    ask.set_itemid(itemid);
    ask.set_param(param);
    sendAsk(gateConn(), cmd::kUseItem, &ask, true);
}

// ---- handlers ----

void CGameControl::onListMallItem(const cmsg& msg) {
    Terminal::ListMallItem list;
    if (!parseBody(msg, list)) return;
    std::vector<MallItem> items;
    items.reserve(static_cast<size_t>(list.items_size()));
    for (const Terminal::MallNode& n : list.items())
        items.push_back(MallItem{n.itemid(), n.coins(), n.tickets()});
    // The list is replaced as a whole and before the message is queued, so a scene that reacts to
    // it reads the new mall.
    setMallItems(std::move(items));
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onBuyMallItemRes(const cmsg& msg) {
    Terminal::BuyMallItemRes res;
    if (!parseBody(msg, res)) return;
    if (msg.err == 0) {
        const int itemid = res.itemid();
        // One step: the lobby never reads new totals without the item they paid for.
        m_role.update([&](RoleRecord& r) {
            r.coins = res.cur_coins();
            r.tickets = res.cur_tickets();
        });
        // A hero is owned once, so a second purchase of 120 adds nothing. Ids outside the hero
        // range go to the bag, one piece for each successful answer.
        if (itemid >= kHeroFirst && itemid <= kHeroLast) {
            if (!m_role.hasHero(itemid)) m_role.addHero(itemid);
        } else {
            m_role.addBagItem(itemid, 1);
        }
    }
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("coins", res.cur_coins());
    ui.setInt("tickets", res.cur_tickets());
    pushUIMsg(kQidWorld, std::move(ui));
}

void CGameControl::onUseItemRes(const cmsg& msg) {
    Terminal::UseItemRes res;
    if (!parseBody(msg, res)) return;
    const int itemid = res.itemid();
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("itemid", itemid);
    // A refusal changes nothing here: the lobby shows its text and the bag stays as it was.
    if (msg.err == 0) {
        // The id of the item that was replaced, or -1 when nothing was. The old value has to be
        // read before the new one overwrites it.
        int last = -1;
        m_role.update([&](RoleRecord& r) {
            switch (category(itemid)) {
                case 1:
                    r.on_hero = itemid;
                    break;
                case 2:
                    last = r.on_dice;
                    r.on_dice = itemid;
                    break;
                case 3:
                    last = r.on_domain;
                    r.on_domain = itemid;
                    break;
                default:
                    break;
            }
        });
        // Three outcomes. Dice or a domain swap with what was worn: using 205 over 201 reports
        // last_itemid 201 and leaves the bag alone. A hero such as 120 only becomes the current
        // one. Anything else is used up: 902 is category 9, so one leaves the bag, and as the
        // rename card it also sets the nickname.
        if (last >= 0) {
            ui.setInt("last_itemid", last);
        } else if (category(itemid) != 1) {
            m_role.eraseBagItem(itemid, 1);
            if (itemid == kRenameCard) {
                m_role.setNickname(res.param());
                ui.setText("nickname", res.param());
            }
        }
    }
    pushUIMsg(kQidWorld, std::move(ui));
}
