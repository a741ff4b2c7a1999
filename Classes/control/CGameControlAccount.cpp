// The account feature: login and reconnection login, role creation, daily sign-in, role
// queries, base-data updates, the item configuration, the installer download and the host
// activity's player reports.
#include "control/CGameControl.h"
#include "control/CInstallerDownload.h"
#include "control/CModelLock.h"
#include "control/ParseBody.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/KvStore.h"

// Sends the account requests over the gate link and turns the answers into changes of the own
// role, the caches and messages for the scene queues. An ask copies what it needs under the model
// lock and lets that lock go before sendAsk(). Each answer handler that reads a body drops the
// message when it does not parse. Reports to the host activity and the lobby's currency messages
// read the own role back instead of the answer, so a handler has to store the new data before it
// calls them.
void CGameControl::addAccountHandlers(HandlerTable& table) {
    table.insert(table.end(),
                 {
                     {cmd::kUpgradeApk, &CGameControl::upgradeApk, "upgradeApk"},
                     {cmd::kLoadItemConfig, &CGameControl::onLoadItemDesc, "onLoadItemDesc"},
                     {cmd::kQueryRole, &CGameControl::onQueryRoleRes, "onQueryRoleRes"},
                     {cmd::kLogin, &CGameControl::onLoginRes, "onLoginRes"},
                     {cmd::kNewRole, &CGameControl::onNewRoleRes, "onNewRoleRes"},
                     {cmd::kSignIn, &CGameControl::onSignInRes, "onSignInRes"},
                     {cmd::kUpdateBaseData, &CGameControl::onUpdateBaseData, "onUpdateBaseData"},
                 });
}

// ---- asks ----

void CGameControl::sendLoginAsk(const std::string& session, bool reconn, bool lock) {
    int gate;
    {
        // The flag is stored before the ask goes out, so onLoginRes(), on the message thread,
        // finds it when the answer arrives. It holds the value of the latest login ask only.
        CModelLock guard;
        m_loginSession = session;
        m_loginReconn = reconn;
        gate = m_gateConn;
    }
    Terminal::LoginAsk ask;
    ask.set_session(session);
    ask.set_reconn(reconn);
    sendAsk(gate, cmd::kLogin, &ask, lock);
}

void CGameControl::sendUploadFeedback(int ftype, const std::string& content) {
    Terminal::UploadFeedback ask;
    ask.set_ftype(ftype);
    ask.set_content(content);
    sendAsk(gateConn(), cmd::kUploadFeedback, &ask, true);
}

void CGameControl::sendNewRoleAsk(int sex, const std::string& nickname) {
    Terminal::NewRoleAsk ask;
    // Nothing stores "SESSION" yet; the server knows the account by its logged-in gate link.
    ask.set_session(engine::KvStore::getInstance()->getString("SESSION"));
    ask.set_nickname(nickname);
    ask.set_sex(sex);
    int gate;
    {
        // Avatar and gate id are read in one locked scope that ends before sendAsk(), because no
        // client call may be made under the model lock.
        CModelLock lock;
        ask.set_avatar(m_platformAvatar);
        gate = m_gateConn;
    }
    sendAsk(gate, cmd::kNewRole, &ask, true);
}

void CGameControl::sendSignInAsk() {
    sendAsk(gateConn(), cmd::kSignIn, nullptr, true);
}

void CGameControl::sendQueryRoleAsk(uint32_t roleid) {
    Terminal::QueryRoleAsk ask;
    ask.set_roleid(roleid);
    sendAsk(gateConn(), cmd::kQueryRole, &ask, true);
}

// The request has no body. The new values arrive under the same command and are stored by
// onUpdateBaseData().
void CGameControl::sendUpdateBaseData() {
    sendAsk(gateConn(), cmd::kUpdateBaseData, nullptr, true);
}

// The totals are the role's current ones, so a caller credits the role first; the added amounts
// are passed along and change nothing here. After a gain of 20 that brings the role to 500 coins,
// the message reads coins 500 and add_coins 20.
void CGameControl::pushUpdateBaseDataMsg(int addCoins, int addTickets) {
    const RoleRecord own = m_role.snapshot();  // one consistent pair
    CUIMsg msg = createUIMsg(cmd::kUpdateBaseData, 0);
    msg.setInt("coins", own.coins);
    msg.setInt("tickets", own.tickets);
    msg.setInt("add_coins", addCoins);
    msg.setInt("add_tickets", addTickets);
    pushUIMsg(kQidWorld, std::move(msg));
}

void CGameControl::sdkSavePlayerInfo(const char* type) {
    const RoleRecord own = m_role.snapshot();
    json::Ptr info = json::newObject();
    json::addText(info.get(), "type", type ? type : "");
    json::addInt(info.get(), "roleid", own.roleid);
    json::addInt(info.get(), "lev", own.level);
    json::addText(info.get(), "nickname", own.nickname);
    json::addInt(info.get(), "gender", own.sex);
    json::addInt(info.get(), "rankv", own.rank);
    json::addInt(info.get(), "tickets", own.tickets);
    const std::string text = json::print(info.get());
    // Without any text there is nothing to hand over, so the Java call is skipped.
    if (text.empty()) return;
    // Java methods are looked up by name and signature at run time. The spelling, odd capital
    // included, must equal the host class's static method, which takes one String and returns
    // nothing; a rename on one side still compiles.
    engine::JavaBridge::callStaticVoidMethod(kHostClass, "cppSavePLayerInfo",
                                             "(Ljava/lang/String;)V", {text});
}

// ---- handlers ----

void CGameControl::upgradeApk(const cmsg&) {
    CInstallerDownload(*this).run();
}

void CGameControl::onLoadItemDesc(const cmsg& msg) {
    Terminal::LoadItemConfig cfg;
    // A body that does not parse leaves the current item configuration in place.
    if (!parseBody(msg, cfg)) return;
    CGameCfg::instance()->loadItemCfg(cfg);
}

void CGameControl::onQueryRoleRes(const cmsg& msg) {
    Terminal::QueryRoleRes res;
    if (!parseBody(msg, res)) return;
    const uint32_t roleid = res.role().roleid();
    {
        // The role is cached before the message is posted, so a scene that reads the id from the
        // message finds the role with queriedRole(). A later answer for the same id replaces the
        // copy.
        CModelLock lock;
        m_queriedRoles[roleid] = res.role();
    }
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("roleid", roleid);
    // Only the lobby and the room show a role card; elsewhere the copy waits in the cache.
    pushToCurrentScene(std::move(ui), {kQidWorld, kQidRoom});
}

void CGameControl::onLoginRes(const cmsg& msg) {
    Terminal::LoginRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == 0) {
        // The flag is copied out so that the model lock is free again when initData() and the host
        // report run.
        bool reconn;
        {
            CModelLock lock;
            reconn = m_loginReconn;
        }
        // The role is filled before sdkSavePlayerInfo(), which takes its data from the role's
        // snapshot.
        m_role.initData(res.role(), reconn);
        const uint32_t roleid = res.role().roleid();
        ui.setInt("roleid", roleid);
        // Role id 0: the account has no role yet and the launch scene opens role creation.
        if (roleid != 0) sdkSavePlayerInfo("enterServer");
    }
    // A failed login is posted too, with its error code and no "roleid", so the launch scene
    // learns of it.
    pushUIMsg(kQidLaunch, std::move(ui));
}

void CGameControl::onNewRoleRes(const cmsg& msg) {
    Terminal::NewRoleRes res;
    if (!parseBody(msg, res)) return;
    m_role.initData(res.role());
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    ui.setInt("roleid", res.role().roleid());
    pushUIMsg(kQidCreateRole, std::move(ui));
    if (msg.err == 0) sdkSavePlayerInfo("createRole");
}

void CGameControl::onSignInRes(const cmsg& msg) {
    Terminal::SignInRes res;
    if (!parseBody(msg, res)) return;
    CUIMsg ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == 0) {
        // With 2147483647 coins and 1 added, the unsigned sum 2147483648 turns into -2147483648,
        // where a plain int addition would be undefined behaviour.
        m_role.update([&res](RoleRecord& r) {
            r.signTimes = res.stimes();
            r.signStamp = res.stamp();
            // Wraps like the server's 32-bit counter instead of overflowing.
            r.coins = static_cast<int>(static_cast<uint32_t>(r.coins) +
                                       static_cast<uint32_t>(res.add_coins()));
        });
        // Runs after the update so the lobby gets the new total. The amounts are 0 because the
        // gain travels in the sign-in message, which is queued behind this one.
        pushUpdateBaseDataMsg(0, 0);
        ui.setInt("stimes", res.stimes());
        ui.setInt("add_coins", res.add_coins());
    }
    pushUIMsg(kQidWorld, std::move(ui));
}

void CGameControl::onUpdateBaseData(const cmsg& msg) {
    Terminal::UpdateBaseData data;
    if (!parseBody(msg, data)) return;
    // The level-up report is a callback that updateBase() runs when it sees fit. It reads the
    // role's snapshot, so it carries the new level only if the new values are stored by then.
    m_role.updateBase(data, [this] { sdkSavePlayerInfo("levelUp"); });
    pushUpdateBaseDataMsg(0, 0);
}
