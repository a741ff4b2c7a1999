/*
 * Runs friend applications, agreements, deletions, friend messages and online notices. Asks arrive
 * through the handlers set up in addRoutes, while hooks() lets the session code call in when a
 * role logs in, has entered or leaves. Friendships, applications and held messages live in the
 * social store; the online registry supplies role records and current connections. Handlers that
 * concern a second player check the ask, then send that player a push if it is connected; what
 * must outlast the visit goes to the store.
 */
#include "gate/CFriends.h"

#include <map>
#include <optional>
#include <utility>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CLog.h"
#include "core/CText.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

// The formatted text itself is stored and sent again later, so after a change of format,
// applications already stored keep the old form.
constexpr const char* kApplicationTime = "%Y-%m-%d %H:%M";
constexpr const char* kMsgTime = "%m-%d %H:%M";

}  // namespace

// Only references are kept, so all three objects must outlive this one.
CFriends::CFriends(CContext& ctx, COnlineRoles& online, CSocialStore& social)
    : m_ctx(ctx), m_online(online), m_social(social) {}

// The handlers dereference `me` unchecked. That rests on Needs::kRole: for weaker needs the gate's
// dispatch passes a null role.
void CFriends::addRoutes(CRouteTable& table) {
    using Needs = CRouteTable::Needs;
    table.add(cmd::kApplyFriend, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onApply(c, *me, f);
              });
    table.add(cmd::kAgreeApplyFriend, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onAgree(c, *me, f);
              });
    table.add(cmd::kDeleteFriend, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onDelete(c, *me, f);
              });
    table.add(cmd::kSendFriendMsg, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onSendMsg(c, *me, f);
              });
    table.add(cmd::kReadApplications, Needs::kRole,
              [this](const ConnectionPtr&, GateSession&, OnlineRole* me, const Frame&) {
                  onReadApplications(*me);
              });
}

// The callbacks capture `this`, so this object must live as long as the session code may call
// them.
SessionHooks CFriends::hooks() {
    SessionHooks h;
    h.fillLogin = [this](OnlineRole& me, Common::RoleData* out) { fillLogin(me, out); };
    h.entered = [this](const ConnectionPtr& conn, OnlineRole& me) { entered(conn, me); };
    h.left = [this](uint32_t roleid) { pushOnline(roleid, false); };
    return h;
}

// Online means having a connection now; a role that the registry still holds without one counts as
// offline.
bool CFriends::isOnline(uint32_t roleid) const {
    return m_online.connOf(roleid) != nullptr;
}

void CFriends::node(const RoleRecord& r, Common::FriendNode* out) const {
    out->set_roleid(r.roleid);
    out->set_sex(static_cast<uint32_t>(r.sex));
    out->set_nickname(r.nickname);
    out->set_online(isOnline(r.roleid));
}

// ---- asks ----

void CFriends::onApply(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::ApplyFriendAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    const uint32_t target = ask.roleid();
    const uint32_t self = me.role.roleid;
    // Role id 0 is never looked up and ends as an unknown role. In the test below, `!other` must
    // stay ahead of `other->bot`, which reads the record.
    std::optional<RoleRecord> other = target ? m_online.record(target) : std::nullopt;
    if (target == self || !other || other->bot || m_social.areFriends(self, target)) {
        CLog::limited("gate: role %u applied to role %u, who cannot be asked; dropped", self,
                      target);
        return;
    }
    CSocialStore::Application app;
    app.from = self;
    app.dtime = m_ctx.timeText(kApplicationTime);
    app.stamp = m_ctx.now();
    // Stored before the tip is sent, so a target who is offline can still get it from entered() at
    // the next visit. The live tip does not mark it as seen; only onReadApplications does that.
    if (!m_social.putApplication(target, app)) {
        CLog::line("gate: application %u -> %u could not be stored", self, target);
        return;
    }
    if (ConnectionPtr to = m_online.connOf(target)) {
        Terminal::TipApplyFriend tip;
        auto* item = tip.add_items();
        item->set_roleid(self);
        item->set_sex(static_cast<uint32_t>(me.role.sex));
        item->set_nickname(me.role.nickname);
        item->set_dtime(app.dtime);
        m_ctx.send(to, cmd::kTipApplyFriend, err::kOk, tip);
    }
}

void CFriends::onAgree(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::AgreeApplyFriendAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    const uint32_t self = me.role.roleid;
    const uint32_t from = ask.roleid();
    // The client appends whatever 1102 brings without looking at err: a bad agree gets no
    // answer at all.
    std::optional<RoleRecord> applicant = from ? m_online.record(from) : std::nullopt;
    // The application is looked up under the role that received it, with the applicant second.
    // Without this check a bare agree would make friends of two roles although one never asked.
    if (!applicant || !m_social.application(self, from) || m_social.areFriends(self, from)) {
        CLog::limited("gate: role %u agreed to role %u without an application; dropped", self,
                      from);
        return;
    }
    if (!m_social.addFriends(self, from)) {
        CLog::line("gate: friendship %u - %u could not be stored", self, from);
        return;
    }
    // Two roles may have applied to each other, so one agreement clears both directions; otherwise
    // the other application could still be shown to someone who is already a friend. This comes
    // after addFriends, so a failed store leaves the application in place for another try.
    m_social.removeApplication(self, from);
    m_social.removeApplication(from, self);
    Terminal::AgreeApplyFriendRes res;
    // Each side receives the node of the other: the agreeing client gets the applicant, the
    // applicant gets the agreeing role.
    node(*applicant, res.mutable_node());
    m_ctx.send(conn, cmd::kAgreeApplyFriend, err::kOk, res);
    if (ConnectionPtr to = m_online.connOf(from)) {
        Terminal::AgreeApplyFriendRes push;
        node(me.role, push.mutable_node());
        m_ctx.send(to, cmd::kAgreeApplyFriend, err::kOk, push);
    }
}

// Unlike a bad agree, a refused delete is answered. A failure in the store gives the same
// kNotFriend code as a missing friendship.
void CFriends::onDelete(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::DeleteFriendAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    const uint32_t self = me.role.roleid;
    const uint32_t other = ask.roleid();
    if (!other || !m_social.areFriends(self, other)) {
        m_ctx.send(conn, cmd::kDeleteFriend, err::kNotFriend, Terminal::DeleteFriendRes());
        return;
    }
    if (!m_social.removeFriends(self, other)) {
        CLog::line("gate: friendship %u - %u could not be removed", self, other);
        m_ctx.send(conn, cmd::kDeleteFriend, err::kNotFriend, Terminal::DeleteFriendRes());
        return;
    }
    // The id names the friend to drop from the receiver's list. When role 5 deletes role 9, role 5
    // receives 9 and role 9 receives 5. An offline friend gets no push, but its next login list is
    // built from the store.
    Terminal::DeleteFriendRes res;
    res.set_roleid(other);
    m_ctx.send(conn, cmd::kDeleteFriend, err::kOk, res);
    if (ConnectionPtr to = m_online.connOf(other)) {
        Terminal::DeleteFriendRes push;
        push.set_roleid(self);
        m_ctx.send(to, cmd::kDeleteFriend, err::kOk, push);
    }
}

void CFriends::onSendMsg(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::SendFriendMsg ask;
    if (!parseAsk(conn, f, ask)) return;
    const uint32_t self = me.role.roleid;
    const uint32_t to = ask.roleid();
    const std::string& text = ask.msg();
    // The limit counts bytes, not characters: 512 bytes hold 170 characters of three bytes each,
    // and a line of 513 bytes is refused.
    if (text.empty() || text.size() > kMaxMsgBytes || !CText::validUtf8(text)) {
        CLog::limited("gate: role %u sent a friend line of %zu bytes that is not text; dropped",
                      self, text.size());
        return;
    }
    if (!to || !m_social.areFriends(self, to)) {
        CLog::limited("gate: role %u wrote to role %u, who is no friend; dropped", self, to);
        return;
    }
    Terminal::RecvFriendMsg line;
    line.set_roleid(self);
    line.set_msg(text);
    line.set_dtime(m_ctx.timeText(kMsgTime));
    // The sender sees its own line only from this copy.
    line.set_friend_id(to);
    m_ctx.send(conn, cmd::kRecvFriendMsg, err::kOk, line);
    if (ConnectionPtr peer = m_online.connOf(to)) {
        // friend_id names the conversation from the receiver's side, while roleid stays the
        // author. If role 5 writes to role 9, the copy for 5 has friend_id 9 and the copy for 9
        // has friend_id 5.
        line.set_friend_id(self);
        m_ctx.send(peer, cmd::kRecvFriendMsg, err::kOk, line);
        return;
    }
    // Reached only when the friend has no connection. The time text is kept with the line, so the
    // friend later sees when it was written, not when it was delivered.
    if (!m_social.holdMessage(to, {self, text, line.dtime()}))
        CLog::line("gate: a line for offline role %u could not be held", to);
}

void CFriends::onReadApplications(OnlineRole& me) {
    m_social.markApplicationsSeen(me.role.roleid);
}

// ---- visits ----

void CFriends::fillLogin(OnlineRole& me, Common::RoleData* out) {
    const uint32_t self = me.role.roleid;
    // Maps a friend's id to its node inside `out`, so held lines can be hung on the right friend.
    // The pointers stay valid while friends are added, because protobuf does not move the messages
    // of a repeated field.
    std::map<uint32_t, Common::FriendNode*> nodes;
    for (uint32_t id : m_social.friendsOf(self)) {
        std::optional<RoleRecord> r = m_online.record(id);
        // A friend without a readable record gets no node, so its held lines are skipped below as
        // well.
        if (!r) continue;
        Common::FriendNode* n = out->add_friends();
        node(*r, n);
        nodes[id] = n;
    }
    for (const CSocialStore::HeldMsg& m : m_social.takeMessages(self)) {
        auto it = nodes.find(m.author);
        if (it == nodes.end()) continue;  // no longer a friend
        auto* pair = it->second->add_msgs();
        pair->set_first(m.dtime);
        pair->set_second(m.msg);
    }
}

void CFriends::entered(const ConnectionPtr& conn, OnlineRole& me) {
    const uint32_t self = me.role.roleid;
    // The cutoff lies 604800 seconds back: at time 1000000 it is 395200. Only applications already
    // seen are meant to go, however old an unseen one is.
    m_social.expireSeenApplications(m_ctx.now() - kSeenKeepS);
    Terminal::TipApplyFriend tip;
    for (const CSocialStore::Application& a : m_social.unseenApplications(self)) {
        std::optional<RoleRecord> r = m_online.record(a.from);
        if (!r) continue;
        auto* item = tip.add_items();
        item->set_roleid(a.from);
        // Name and sex come from the applicant's present record, so a later rename shows; the time
        // is the stored one.
        item->set_sex(static_cast<uint32_t>(r->sex));
        item->set_nickname(r->nickname);
        item->set_dtime(a.dtime);
    }
    if (tip.items_size() > 0) m_ctx.send(conn, cmd::kTipApplyFriend, err::kOk, tip);
    pushOnline(self, true);
}

// Needs only the id and the store, so it also serves the leave hook, which passes no role object.
// Friends without a connection are skipped.
void CFriends::pushOnline(uint32_t roleid, bool online) {
    Terminal::TipOnlineFriend tip;
    tip.add_roleids(roleid);
    tip.set_online(online);
    for (uint32_t id : m_social.friendsOf(roleid))
        if (ConnectionPtr c = m_online.connOf(id))
            m_ctx.send(c, cmd::kTipOnlineFriend, err::kOk, tip);
}

}  // namespace tolvsrv
