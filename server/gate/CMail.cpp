/*
 * Stores system mails for roles and hands out what is attached to them. A mail's state carries the
 * whole flow: 0 when sent, then on reading 1 if items wait in it or 2 if there are none, and 2
 * once the items are taken. Collecting works from state 1 alone, so a mail has to be read before
 * its gift can be taken. New mail is announced by a notice without content, both on sending and on
 * entering, and the client fetches the mails with a list request.
 */
#include "gate/CMail.h"

#include <utility>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CLog.h"
#include "game/CProto.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

constexpr const char* kMailTime = "%Y-%m-%d %H:%M";
constexpr int kStackFirst = 900;
constexpr int kStackLast = 999;

// The gift is 500 coins, which go to the balance, and one unit of item 901, which lands in the bag
// because its id lies in the stacking range. Id, state and time are not set here; send() fills in
// the last two.
CSocialStore::MailRecord welcomeMail() {
    CSocialStore::MailRecord m;
    m.name = "Welcome";
    m.title = "Welcome to tolv";
    m.sender = "The tolv team";
    m.content = "Glad to have you here. Take these coins and a horn to start with.";
    m.items = {{CMail::kCoinsItem, 500}, {901, 1}};
    return m;
}

void mailNode(const CSocialStore::MailRecord& m, Terminal::MailNode* out) {
    out->set_id(m.id);
    out->set_name(m.name);
    out->set_title(m.title);
    out->set_sender(m.sender);
    out->set_content(m.content);
    out->set_s(m.state);
    out->set_dtime(m.dtime);
    for (const auto& [item, count] : m.items) {
        auto* p = out->add_items();
        p->set_first(item);
        p->set_second(count);
    }
}

// Consumables stack as the client's bag does; everything else is an entry of its own.
void addToBag(RoleRecord& r, int item, int count) {
    // With {901, 2} in the bag, adding one 901 leaves {901, 3}. An id outside 900 to 999, or a
    // consumable not held yet, falls through to a new entry carrying the whole count.
    if (item >= kStackFirst && item <= kStackLast) {
        for (auto& entry : r.bag) {
            if (entry.first == item) {
                entry.second += count;
                return;
            }
        }
    }
    r.bag.emplace_back(item, count);
}

}  // namespace

CMail::CMail(CContext& ctx, COnlineRoles& online, CSocialStore& social)
    : m_ctx(ctx), m_online(online), m_social(social) {}

void CMail::addRoutes(CRouteTable& table) {
    using Needs = CRouteTable::Needs;
    table.add(cmd::kListMail, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onList(c, *me, f);
              });
    table.add(cmd::kReadMail, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onRead(c, *me, f);
              });
    table.add(cmd::kExtractMailItem, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onExtract(c, *me, f);
              });
}

// The two hooks complement each other: a mail sent while its role has no connection raises no
// notice, so the check for unread mails on entering makes up for it.
SessionHooks CMail::hooks() {
    SessionHooks h;
    h.created = [this](const RoleRecord& r) { send(r.roleid, welcomeMail()); };
    h.entered = [this](const ConnectionPtr& conn, OnlineRole& me) {
        if (m_social.unreadMails(me.role.roleid) > 0)
            m_ctx.sendEmpty(conn, cmd::kMailNotice, err::kOk);
    };
    return h;
}

// State and time are overwritten on the caller's mail, so each mail starts unread and is stamped
// at sending. The notice goes out only after the mail is stored, since the client reacts by asking
// for the list.
bool CMail::send(uint32_t roleid, CSocialStore::MailRecord mail) {
    mail.state = 0;
    mail.dtime = m_ctx.timeText(kMailTime);
    if (!m_social.addMail(roleid, mail, kKeep)) {
        CLog::line("gate: a mail for role %u could not be stored", roleid);
        return false;
    }
    if (ConnectionPtr c = m_online.connOf(roleid)) m_ctx.sendEmpty(c, cmd::kMailNotice, err::kOk);
    return true;
}

void CMail::onList(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::ListMailAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    // Only the mails newer than the client's newest: it appends every node it gets.
    Terminal::ListMailRes res;
    for (const CSocialStore::MailRecord& m : m_social.mailsAfter(me.role.roleid, ask.mailid()))
        mailNode(m, res.add_mails());
    m_ctx.send(conn, cmd::kListMail, err::kOk, res);
}

void CMail::onRead(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::ReadMail ask;
    if (!parseAsk(conn, f, ask)) return;
    Terminal::ReadMail res;
    res.set_mailid(ask.mailid());
    std::optional<CSocialStore::MailRecord> m = m_social.mail(me.role.roleid, ask.mailid());
    if (!m) {
        m_ctx.send(conn, cmd::kReadMail, err::kNoMail, res);
        return;
    }
    // Only an unread mail changes state. Reading one again must not put a collected mail back from
    // 2 to 1, which would open its gift a second time.
    if (m->state == 0) m_social.setMailState(me.role.roleid, m->id, m->items.empty() ? 2 : 1);
    m_ctx.send(conn, cmd::kReadMail, err::kOk, res);
}

void CMail::onExtract(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::ExtractMailItemAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Terminal::ExtractMailItemRes res;
    res.set_mailid(ask.mailid());
    const uint32_t self = me.role.roleid;
    // The lookup is by the asking role as well as the mail id, so a role can collect from its own
    // mails only.
    std::optional<CSocialStore::MailRecord> m = m_social.mail(self, ask.mailid());
    // The client credits whatever `items` holds: a refusal carries none.
    if (!m || m->state != 1 || m->items.empty()) {
        m_ctx.send(conn, cmd::kExtractMailItem, err::kNothingToCollect, res);
        return;
    }
    // Marked first: a role save that fails must not leave the gift to be taken again.
    if (!m_social.setMailState(self, m->id, 2)) {
        CLog::line("gate: mail %u of role %u could not be marked taken", m->id, self);
        m_ctx.send(conn, cmd::kExtractMailItem, err::kNothingToCollect, res);
        return;
    }
    RoleRecord& r = me.role;
    // Coins and tickets raise the balances and everything else goes to the bag. The answer repeats
    // each pair exactly as credited, because the client adds the same amounts on its side.
    for (const auto& [item, count] : m->items) {
        if (item == kCoinsItem) {
            r.coins += count;
        } else if (item == kTicketsItem) {
            r.tickets += count;
        } else {
            addToBag(r, item, count);
        }
        auto* p = res.add_items();
        p->set_first(item);
        p->set_second(count);
    }
    // One save after the loop covers all attachments together.
    m_online.save(r);
    m_ctx.send(conn, cmd::kExtractMailItem, err::kOk, res);
    // Built after the credit, so the client receives the role's data as it stands with the gift
    // included.
    Terminal::UpdateBaseData base;
    CProto::baseData(r, m_ctx.today(), &base);
    m_ctx.send(conn, cmd::kUpdateBaseData, err::kOk, base);
}

}  // namespace tolvsrv
