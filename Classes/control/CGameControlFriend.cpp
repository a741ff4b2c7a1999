// The friends part of the social feature: applications, agreeing and refusing, deleting, who is
// online and friend messages. The lists are the own role's, under the friend lock.
#include <mutex>
#include <utility>

#include "ErrCode.h"
#include "control/CGameControl.h"
#include "control/ParseBody.h"
#include "engine/Log.h"

namespace {

using FriendGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// Keeps the own role's friend and application lists in step with the gate server. Asks go out
// without the friend lock; agreeing and refusing first take the application off the local list.
// Each handler parses its message, takes the friend lock, changes the lists and posts to the
// lobby's queue with the lock still held, so messages are queued in the order of the changes. Once
// a body has parsed, the lobby gets the message with its error code even if no list changed.
void CGameControl::addFriendHandlers(HandlerTable& table) {
    table.insert(
        table.end(),
        {
            {cmd::kAgreeApplyFriend, &CGameControl::onAgreeApplyFriendRes, "onAgreeApplyFriendRes"},
            {cmd::kDeleteFriend, &CGameControl::onDeleteFriendRes, "onDeleteFriendRes"},
            {cmd::kTipApplyFriend, &CGameControl::onTipApplyFriend, "onTipApplyFriend"},
            {cmd::kTipOnlineFriend, &CGameControl::onTipOnlineFriend, "onTipOnlineFriend"},
            {cmd::kRecvFriendMsg, &CGameControl::onRecvFriendMsg, "onRecvFriendMsg"},
        });
}

// ---- asks ----

void CGameControl::sendApplyFriendAsk(uint32_t roleid) {
    Terminal::ApplyFriendAsk ask;
    ask.set_roleid(roleid);
    sendAsk(gateConn(), cmd::kApplyFriend, &ask, true);
}

// Finding, copying and removing the application is one call, so the ask is built from the copy and
// not from the list. The friend itself is added later by onAgreeApplyFriendRes(), from the data in
// the server's answer.
bool CGameControl::sendAgreeApplyFriendAsk(uint32_t roleid) {
    FriendApplication app;
    // The ask is sent after the lock is let go: the client's locks are never taken under it.
    if (!m_role.delApplicationOf(roleid, &app)) {
        engine::log("AgreeApplyFriendAsk: no application of role %u, nothing sent", roleid);
        return false;
    }
    Terminal::AgreeApplyFriendAsk ask;
    ask.set_roleid(app.roleid);
    ask.set_nickname(app.nickname);
    ask.set_sex(app.sex);
    sendAsk(gateConn(), cmd::kAgreeApplyFriend, &ask, true);
    return true;
}

bool CGameControl::delApplication(uint32_t roleid) {
    return m_role.delApplicationOf(roleid);
}

void CGameControl::sendDeleteFriendAsk(uint32_t roleid) {
    Terminal::DeleteFriendAsk ask;
    ask.set_roleid(roleid);
    sendAsk(gateConn(), cmd::kDeleteFriend, &ask, true);
}

void CGameControl::sendFriendMsg(uint32_t roleid, const std::string& msg) {
    Terminal::SendFriendMsg ask;
    ask.set_roleid(roleid);
    ask.set_msg(msg);
    sendAsk(gateConn(), cmd::kSendFriendMsg, &ask, true);
}

void CGameControl::sendReadFriendApplys() {
    sendAsk(gateConn(), cmd::kReadApplications, nullptr, true);
}

// ---- handlers ----

void CGameControl::onAgreeApplyFriendRes(const cmsg& msg) {
    Terminal::AgreeApplyFriendRes res;
    if (!parseBody(msg, res)) return;
    // Held from the lookup to the addition, so the list cannot change in between. The mutex is
    // recursive, so the same thread may lock it again further down.
    FriendGuard lock(friendMutex());
    const auto& node = res.node();
    if (msg.err == err::kOk && node.roleid() != 0) {
        // A role id of 0 in the result means the role is not in the list. An unknown role is
        // added, an offered one is replaced, and a real friend is logged and left as it is.
        const Friend known = m_role.getAFriend(node.roleid());
        if (known.roleid != 0 && !known.offered) {
            engine::log("AgreeApplyFriendRes: role %u is a friend already", node.roleid());
        } else {
            // A role offered for invitations becomes a friend.
            if (known.roleid != 0) m_role.delFriend(node.roleid());
            // The record is built from the answer alone, so nothing of a removed offered entry
            // carries over.
            Friend f;
            f.roleid = node.roleid();
            f.sex = static_cast<int>(node.sex());
            f.nickname = node.nickname();
            f.online = node.online();
            m_role.addFriend(f);
        }
    }
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onDeleteFriendRes(const cmsg& msg) {
    Terminal::DeleteFriendRes res;
    if (!parseBody(msg, res)) return;
    FriendGuard lock(friendMutex());
    // Role id 0 is kept out because 0 also stands for no open conversation. After an error both
    // the list and the conversation stay.
    if (msg.err == err::kOk && res.roleid() != 0) {
        m_role.delFriend(res.roleid());
        // The open conversation goes with its friend.
        if (m_role.chatFriend() == res.roleid()) m_role.setChatFriend(0);
    }
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onTipApplyFriend(const cmsg& msg) {
    Terminal::TipApplyFriend res;
    if (!parseBody(msg, res)) return;
    FriendGuard lock(friendMutex());
    // One message may bring several applications, and entries without a role id are skipped. Ids
    // 7, 0 and 9 add two applications and post a single lobby message after the loop.
    for (const auto& item : res.items()) {
        if (item.roleid() == 0) continue;
        FriendApplication app;
        app.roleid = item.roleid();
        app.sex = static_cast<int>(item.sex());
        app.nickname = item.nickname();
        app.dtime = item.dtime();
        m_role.addApplication(app);
    }
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onTipOnlineFriend(const cmsg& msg) {
    Terminal::TipOnlineFriend res;
    if (!parseBody(msg, res)) return;
    FriendGuard lock(friendMutex());
    // The message has one online flag for all its ids, so a single push reports roles either
    // coming online or going offline, not both.
    for (uint32_t id : res.roleids())
        m_role.onlineFriend(id, res.online());
    pushUIMsg(kQidWorld, createUIMsg(msg.cmd, msg.err));
}

void CGameControl::onRecvFriendMsg(const cmsg& msg) {
    Terminal::RecvFriendMsg res;
    if (!parseBody(msg, res)) return;
    FriendGuard lock(friendMutex());
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == err::kOk) {
        // The line is filed under friend_id, while its node keeps roleid, which can differ. With
        // friend_id 9 and roleid 5 it goes into conversation 9, and the lobby's "roleid" is 9 as
        // well, naming the conversation that changed. After an error nothing is filed and "roleid"
        // is left out.
        m_role.addFriendMsg(res.friend_id(), ChatNode{res.roleid(), res.dtime(), res.msg()});
        ui.setInt("roleid", res.friend_id());
    }
    pushUIMsg(kQidWorld, std::move(ui));
}
