/*
 * Ties the network client to the command handlers and the scenes' message queues, and holds the
 * session state they share. A received frame goes through dispatch, which finds the handler by
 * command id and checks the link it arrived on before running it. Scenes collect their messages
 * from the UI queues by queue id. Shared state is copied in and out under CModelLock, and that
 * lock must be free again before an ask is sent. Until init has run, no command is listened for.
 */
#include "control/CGameControl.h"

#include <cassert>
#include <utility>

#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {

// The model lock is a leaf: nothing that takes another lock may run under it.
void assertModelLockFree() {
    // Active in debug builds only: with NDEBUG defined, assert checks nothing.
    assert(!CModelLock::heldHere());
}

}  // namespace

CGameControl* CGameControl::instance() {
    static CGameControl control(CClient::instance());
    return &control;
}

CGameControl::CGameControl(CClient& client)
    : m_client(client), m_handlers(buildHandlers()), m_room(m_role) {}

CGameControl::~CGameControl() {
    // The client's threads call into this object: they must be gone first.
    m_client.stop();
}

// Each feature adds its rows in its own file; init() registers them in the command table's
// listening order, whatever the order of the features.
CGameControl::HandlerTable CGameControl::buildHandlers() {
    HandlerTable known;
    addAccountHandlers(known);
    addRoomHandlers(known);
    addGameHandlers(known);
    addSocialHandlers(known);
    addFriendHandlers(known);
    addMailHandlers(known);
    addStoreHandlers(known);
    addRankHandlers(known);
    HandlerTable ordered;
    ordered.reserve(known.size());
    // The outer loop sets the order and the inner one picks the matching rows. With a listening
    // order of 5, 7 and rows added as 7, 5, the result is 5, 7. A row whose id is not in the order
    // falls out here and is reported below.
    for (uint16_t id : cmd::kListenOrder)
        for (const HandlerEntry& e : known)
            if (e.cmd == id) ordered.push_back(e);
    // A row the command table does not listen for would never run: say so at start-up.
    for (const HandlerEntry& e : known) {
        bool listed = false;
        for (uint16_t id : cmd::kListenOrder)
            listed = listed || id == e.cmd;
        if (!listed) engine::log("%s: command %u is not in the listening order", e.name, e.cmd);
    }
    return ordered;
}

void CGameControl::init() {
    // The callback keeps a bare `this`, which is why the destructor stops the client before the
    // members go. It passes on just the message; dispatch looks the row up again by its command
    // id.
    for (const HandlerEntry& e : m_handlers)
        m_client.addMsgListener(e.cmd, [this](const cmsg& msg) { dispatch(msg); });
}

bool CGameControl::handles(uint16_t id) const {
    for (const HandlerEntry& e : m_handlers)
        if (e.cmd == id) return true;
    return false;
}

std::vector<CGameControl::HandlerName> CGameControl::handlers() const {
    std::vector<HandlerName> out;
    out.reserve(m_handlers.size());
    for (const HandlerEntry& e : m_handlers)
        out.push_back({e.cmd, e.name});
    return out;
}

cmd::Conn CGameControl::senderOf(int connId) const {
    // Zero is settled before the comparisons, so a local message is not taken for a gate or game
    // one while a stored link id is itself 0.
    if (connId == 0) return cmd::Conn::kLocal;
    CModelLock lock;
    if (connId == m_gateConn) return cmd::Conn::kGate;
    if (connId == m_gameConn) return cmd::Conn::kGame;
    return cmd::Conn::kOther;
}

void CGameControl::dispatch(const cmsg& msg) {
    const HandlerEntry* entry = nullptr;
    for (const HandlerEntry& e : m_handlers) {
        // The first row with the id wins; a second row for the same command would not be reached
        // from here.
        if (e.cmd == msg.cmd) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr) {
        engine::log("No such cmd[%u]\n", msg.cmd);
        return;
    }
    // A frame on a link other than the one its command travels on (a stale game link, or a
    // game command on the gate) must not drive these handlers.
    const cmd::Conn from = senderOf(msg.conn);
    // senderOf has let go of the model lock by now, so the handler starts without it and may take
    // it itself.
    if (!cmd::acceptedFrom(msg.cmd, from)) {
        // A command that the table does not know gives null, and the log line then says "no" in
        // place of a connection name.
        const cmd::Info* info = cmd::find(msg.cmd);
        engine::log("Dropped msg[%u] from conn %d (%s): it travels on the %s connection", msg.cmd,
                    msg.conn, cmd::connName(from), info ? cmd::connName(info->conn) : "no");
        return;
    }
    (this->*(entry->fn))(msg);
}

// ---- UI messages ----

CUIMsg CGameControl::createUIMsg(unsigned short cmdId, unsigned short err) {
    return CUIMsg::make(cmdId, err);
}

void CGameControl::pushUIMsg(int qid, CUIMsg msg) {
    m_ui.push(qid, std::move(msg));
}

CUIMsg CGameControl::checkSceneMsg(SCENE_MSG_QID qid) {
    return m_ui.take(qid);
}

int CGameControl::currentScene() const {
    return m_ui.currentScene();
}

std::size_t CGameControl::queuedCount(int qid) const {
    return m_ui.count(qid);
}

bool CGameControl::pushToCurrentScene(CUIMsg msg, std::initializer_list<int> allowed) {
    return m_ui.pushToCurrent(std::move(msg), allowed);
}

void CGameControl::pushHornMsg(unsigned roleid, int sex, const std::string& nickname,
                               const std::string& content) {
    auto horn = std::make_unique<HornMsg>();
    horn->roleid = roleid;
    horn->sex = sex;
    horn->nickname = nickname;
    horn->content = content;
    // Ownership moves to the queue, and checkHornMsg passes it on to the caller that takes the
    // message.
    m_ui.pushHorn(std::move(horn));
}

std::unique_ptr<HornMsg> CGameControl::checkHornMsg() {
    return m_ui.takeHorn();
}

// ---- connections ----

void CGameControl::clientReconn(int connId) {
    engine::log("#%d clientReconn", connId);
    std::string session;
    int gate, game;
    {
        // The three values are copied under one lock so that they belong to the same moment. The
        // block ends before anything is sent, because sendAsk asserts that this thread does not
        // hold the lock.
        CModelLock lock;
        session = m_loginSession;
        gate = m_gateConn;
        game = m_gameConn;
    }
    // The test against 0 keeps an unset link id from matching. For the gate a stored session is
    // needed to log in again; for the game link an ask goes out only while the game scene is
    // showing.
    if (connId != 0 && connId == gate) {
        if (session.empty()) return;  // nobody has logged in yet
        sendLoginAsk(session, true, false);
        // The room is gone on the server's side once the gate link dropped.
        CUIMsg quit = createUIMsg(cmd::kQuitRoom, 0);
        quit.setInt("quit", 1);
        // Only the room queue is allowed, so the quit notice is not meant for a player who is in
        // another scene.
        pushToCurrentScene(std::move(quit), {kQidRoom});
    } else if (connId != 0 && connId == game) {
        if (currentScene() == kQidGame) sendPlayerConnectAsk(false);
    }
}

void CGameControl::closeGameConn() {
    // gameConn returns a copy and frees the model lock before closeConnect is called.
    m_client.closeConnect(gameConn());
}

void CGameControl::exitGame() {
    sdkSavePlayerInfo("exitServer");
    // The client stops before the Director ends, so its threads no longer call in while the engine
    // shuts down. The destructor calls stop again, so it has to bear being called twice.
    m_client.stop();
    engine::Director::getInstance()->end();
}

// ---- asks ----

void CGameControl::sendAsk(int connId, uint16_t cmdId, const google::protobuf::MessageLite* body,
                           bool lock) {
    assertModelLockFree();
    cmsg msg;
    msg.cmd = cmdId;
    // A null body is allowed and sends the command with empty data. If a body does not serialize,
    // nothing is sent and the caller is not told; the log line is the only trace.
    if (body != nullptr && !body->SerializeToString(&msg.data)) {
        engine::log("%s serialize fail", body->GetTypeName().c_str());
        return;
    }
    m_client.sendMessage(connId, msg, lock);
}

// ---- state ----

int CGameControl::gateConn() const {
    CModelLock lock;
    return m_gateConn;
}

void CGameControl::setGateConn(int id) {
    CModelLock lock;
    m_gateConn = id;
}

int CGameControl::gameConn() const {
    CModelLock lock;
    return m_gameConn;
}

void CGameControl::setGameConn(int id) {
    CModelLock lock;
    m_gameConn = id;
}

std::string CGameControl::loginSession() const {
    CModelLock lock;
    return m_loginSession;
}

void CGameControl::clearLoginSession() {
    CModelLock lock;
    // Both fields change under one lock. With the session empty, clientReconn sends no login when
    // the gate link comes back.
    m_loginSession.clear();
    m_loginReconn = false;
}

std::string CGameControl::gameSession() const {
    CModelLock lock;
    return m_gameSession;
}

void CGameControl::setGameSession(const std::string& session) {
    CModelLock lock;
    m_gameSession = session;
}

std::string CGameControl::platformNickname() const {
    CModelLock lock;
    return m_platformNickname;
}

std::string CGameControl::platformAvatar() const {
    CModelLock lock;
    return m_platformAvatar;
}

void CGameControl::setPlatformUser(const std::string& nickname, const std::string& avatar) {
    CModelLock lock;
    m_platformNickname = nickname;
    m_platformAvatar = avatar;
}

void CGameControl::setLaunchInfo(CUIMsg info) {
    CUIMsg old;  // freed outside the lock
    {
        CModelLock lock;
        // The exchange only moves values, so the lock is held briefly and the old message's
        // destructor stays out of it.
        old = std::exchange(m_launchInfo, std::move(info));
    }
}

CUIMsg CGameControl::launchInfo() const {
    CModelLock lock;
    // A clone leaves the stored info in place, so it can be read more than once.
    return m_launchInfo.clone();
}

bool CGameControl::queriedRole(uint32_t roleid, Common::RoleData* out) const {
    CModelLock lock;
    auto it = m_queriedRoles.find(roleid);
    if (it == m_queriedRoles.end()) return false;
    // Copied under the lock, as the entry may change once it is released; a null `out` just asks
    // whether the role is known.
    if (out) *out = it->second;
    return true;
}

Terminal::ListRandBoard CGameControl::rankBoard() const {
    CModelLock lock;
    return m_rankBoard;
}

void CGameControl::setRankBoard(const Terminal::ListRandBoard& board) {
    CModelLock lock;
    m_rankBoard = board;
}

std::vector<CGameControl::MallItem> CGameControl::mallItems() const {
    CModelLock lock;
    return m_mallItems;
}

void CGameControl::setMallItems(std::vector<MallItem> items) {
    CModelLock lock;
    // The argument is taken by value, so any copying is done before the lock and the list is only
    // moved inside it.
    m_mallItems = std::move(items);
}

Terminal::RestoreFighting CGameControl::restoreData() const {
    CModelLock lock;
    return m_restoreData;
}

void CGameControl::setRestoreData(const Terminal::RestoreFighting& data) {
    CModelLock lock;
    m_restoreData = data;
}

void CGameControl::setDownloadProgress(int total, int done) {
    // The two values are stored one after the other without a lock, so a reader may catch the new
    // total with the old count: going from 100 of 100 to 0 of 200 can briefly read as 100 of 200.
    m_downloadTotal.store(total);
    m_downloadDone.store(done);
}
