// The mail part of the social feature: the new-mail notice, the list, reading and taking a mail's
// attachments.
#include <algorithm>
#include <utility>

#include "ErrCode.h"
#include "control/CGameControl.h"
#include "control/ParseBody.h"
#include "engine/Log.h"

namespace {

// These two item ids are currencies: onExtractMailItemRes adds them to the role's totals, while
// other ids go into the bag.
constexpr int kCoinsItem = 801;
constexpr int kTicketsItem = 802;

}  // namespace

void CGameControl::addMailHandlers(HandlerTable& table) {
    table.insert(table.end(), {
                                  {cmd::kMailNotice, &CGameControl::onMailNotice, "onMailNotice"},
                                  {cmd::kListMail, &CGameControl::onListMailRes, "onListMailRes"},
                                  {cmd::kReadMail, &CGameControl::onReadMail, "onReadMail"},
                                  {cmd::kExtractMailItem, &CGameControl::onExtractMailItemRes,
                                   "onExtractMailItemRes"},
                              });
}

// ---- asks ----

void CGameControl::sendListMail() {
    Terminal::ListMailAsk ask;
    // The id from getMailMaxId tells the server what is already held. An overlap in the answer
    // does no harm, because onListMailRes drops known ids.
    ask.set_mailid(m_role.getMailMaxId());
    sendAsk(gateConn(), cmd::kListMail, &ask, true);
}

void CGameControl::sendReadMail(uint32_t mailid) {
    Terminal::ReadMail ask;
    ask.set_mailid(mailid);
    sendAsk(gateConn(), cmd::kReadMail, &ask, true);
}

void CGameControl::sendExtractMailItemAsk(uint32_t mailid) {
    Terminal::ExtractMailItemAsk ask;
    ask.set_mailid(mailid);
    sendAsk(gateConn(), cmd::kExtractMailItem, &ask, true);
}

// ---- handlers ----

void CGameControl::onMailNotice(const cmsg& msg) {
    // An empty push: there is no body to read.
    engine::log("MailNotice");
    // Set before the message is posted, so a scene that reacts to it sees the flag.
    m_role.setMailCheck(true);
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onListMailRes(const cmsg& msg) {
    Terminal::ListMailRes res;
    if (!parseBody(msg, res)) return;
    // Stays empty on an error: the merge below then adds nothing, and the scene still gets the
    // error.
    std::vector<Mail> fresh;
    if (msg.err == err::kOk) {
        for (const auto& node : res.mails()) {
            Mail m;
            m.id = node.id();
            m.name = node.name();
            m.title = node.title();
            m.sender = node.sender();
            m.content = node.content();
            m.state = node.s();
            m.dtime = node.dtime();
            for (const auto& p : node.items())
                m.items.emplace_back(p.first(), p.second());
            // Same rule as in onReadMail: a read mail with nothing attached is finished. One with
            // items stays kRead until they are taken.
            if (m.state == Mail::kRead && m.items.empty()) m.state = Mail::kFinished;
            fresh.push_back(std::move(m));
        }
    }
    // Each mail is checked against the list as it grows, so an id that comes twice in one answer
    // is added once. A mail already held keeps its local state.
    m_role.update([&](RoleRecord& r) {
        for (Mail& m : fresh) {
            // A mail sent again must not show twice.
            const bool held = std::any_of(r.mails.begin(), r.mails.end(),
                                          [&](const Mail& h) { return h.id == m.id; });
            if (!held) r.mails.push_back(std::move(m));
        }
    });
    m_role.updateMailList();
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onReadMail(const cmsg& msg) {
    Terminal::ReadMail res;
    if (!parseBody(msg, res)) return;
    if (msg.err == err::kOk) {
        const Mail held = m_role.getAMail(res.mailid());
        // A mail with nothing to take is done once read.
        m_role.setMailState(res.mailid(), held.items.empty() ? Mail::kFinished : Mail::kRead);
        // Runs after the state change, so the list is refreshed with the new state.
        m_role.updateMailList();
    }
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onExtractMailItemRes(const cmsg& msg) {
    Terminal::ExtractMailItemRes res;
    if (!parseBody(msg, res)) return;
    if (msg.err != err::kOk) {
        // Nothing was handed out: no coins, no items, and the mail keeps its state.
        engine::log("ExtractMailItemRes err %u for mail %u, nothing credited", msg.err,
                    res.mailid());
        pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
        return;
    }
    // Currencies are summed first: two entries of 801 with 100 and 50 give one credit of 150 and
    // one base data message.
    int coins = 0, tickets = 0;
    for (const auto& p : res.items()) {
        if (p.first() == kCoinsItem) {
            coins += p.second();
        } else if (p.first() == kTicketsItem) {
            tickets += p.second();
        } else {
            m_role.addBagItem(p.first(), p.second());
        }
    }
    // Marked finished only on this path, once the items have been handed out.
    m_role.setMailState(res.mailid(), Mail::kFinished);
    m_role.updateMailList();
    if (coins != 0 || tickets != 0) {
        // The amounts are added to the totals, unlike the store's answer, which replaces them.
        // Both change in one update, and a mail without currency skips it.
        m_role.update([&](RoleRecord& r) {
            r.coins += coins;
            r.tickets += tickets;
        });
        pushUpdateBaseDataMsg(coins, tickets);
    }
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}
