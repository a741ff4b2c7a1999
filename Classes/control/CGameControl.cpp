#include "control/CGameControl.h"

#include <cassert>
#include <utility>

#include "control/CInstallerDownload.h"
#include "control/CModelLock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/KvStore.h"
#include "net/CClient.h"

namespace {

// The model lock is a leaf: nothing that takes another lock may run under it.
void assertModelLockFree() {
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

// Each feature adds its handlers here; init() registers them in the table's listening order,
// whatever the order below.
std::vector<CGameControl::HandlerEntry> CGameControl::buildHandlers() {
    const HandlerEntry known[] = {
        {cmd::kUpgradeApk, &CGameControl::upgradeApk, "upgradeApk"},
        {cmd::kLoadItemConfig, &CGameControl::onLoadItemDesc, "onLoadItemDesc"},
        {cmd::kQueryRole, &CGameControl::onQueryRoleRes, "onQueryRoleRes"},
        {cmd::kLogin, &CGameControl::onLoginRes, "onLoginRes"},
        {cmd::kNewRole, &CGameControl::onNewRoleRes, "onNewRoleRes"},
        {cmd::kSignIn, &CGameControl::onSignInRes, "onSignInRes"},
        {cmd::kUpdateBaseData, &CGameControl::onUpdateBaseData, "onUpdateBaseData"},
    };
    std::vector<HandlerEntry> ordered;
    for (uint16_t id : cmd::kListenOrder)
        for (const HandlerEntry& e : known)
            if (e.cmd == id) ordered.push_back(e);
    return ordered;
}

void CGameControl::init() {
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
    if (connId == 0) return cmd::Conn::kLocal;
    CModelLock lock;
    if (connId == m_gateConn) return cmd::Conn::kGate;
    if (connId == m_gameConn) return cmd::Conn::kGame;
    return cmd::Conn::kOther;
}

void CGameControl::dispatch(const cmsg& msg) {
    const HandlerEntry* entry = nullptr;
    for (const HandlerEntry& e : m_handlers) {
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
    if (!cmd::acceptedFrom(msg.cmd, from)) {
        const cmd::Info* info = cmd::find(msg.cmd);
        engine::log("Dropped msg[%u] from conn %d (%s): it travels on the %s connection", msg.cmd,
                    msg.conn, cmd::connName(from), info ? cmd::connName(info->conn) : "no");
        return;
    }
    (this->*(entry->fn))(msg);
}

// ---- parsing ----

namespace {

// Parses the body and logs the type name, or "<type> parse fail".
template <class T>
bool parseBody(const cmsg& msg, T& out) {
    if (!out.ParseFromString(msg.data)) {
        engine::log("%s parse fail", out.GetTypeName().c_str());
        return false;
    }
    engine::log("%s", out.GetTypeName().c_str());
    return true;
}

void addNumber(cJSON* obj, const char* key, double value) {
    cJSON_AddItemToObject(obj, key, cJSON_CreateNumber(value));
}

}  // namespace

// ---- UI messages ----

UIMsgPtr CGameControl::createUIMsg(unsigned short cmdId, unsigned short err) {
    UIMsgPtr msg(cJSON_CreateObject());
    addNumber(msg.get(), "cmd", cmdId);
    addNumber(msg.get(), "err", err);
    return msg;
}

void CGameControl::pushUIMsg(int qid, UIMsgPtr msg) {
    if (!msg) return;
    assertModelLockFree();
    std::lock_guard<std::mutex> lock(m_uiMutex);
    m_sceneQueues[qid].push_back(std::move(msg));
}

UIMsgPtr CGameControl::checkSceneMsg(SCENE_MSG_QID qid) {
    assertModelLockFree();
    std::lock_guard<std::mutex> lock(m_uiMutex);
    m_currentScene = qid;
    for (int q : {static_cast<int>(qid), static_cast<int>(kQidShared)}) {
        auto& queue = m_sceneQueues[q];
        if (!queue.empty()) {
            UIMsgPtr msg = std::move(queue.front());
            queue.pop_front();
            return msg;
        }
    }
    return nullptr;
}

int CGameControl::currentScene() const {
    std::lock_guard<std::mutex> lock(m_uiMutex);
    return m_currentScene;
}

std::size_t CGameControl::queuedCount(int qid) const {
    std::lock_guard<std::mutex> lock(m_uiMutex);
    auto it = m_sceneQueues.find(qid);
    return it == m_sceneQueues.end() ? 0 : it->second.size();
}

bool CGameControl::pushToCurrentScene(UIMsgPtr msg, std::initializer_list<int> allowed) {
    assertModelLockFree();
    std::lock_guard<std::mutex> lock(m_uiMutex);
    for (int q : allowed) {
        if (q == m_currentScene) {
            m_sceneQueues[q].push_back(std::move(msg));
            return true;
        }
    }
    return false;
}

void CGameControl::pushHornMsg(unsigned roleid, int sex, const std::string& nickname,
                               const std::string& content) {
    auto horn = std::make_unique<HornMsg>();
    horn->roleid = roleid;
    horn->sex = sex;
    horn->nickname = nickname;
    horn->content = content;
    std::lock_guard<std::mutex> lock(m_uiMutex);
    m_hornQueue.push_back(std::move(horn));
}

std::unique_ptr<HornMsg> CGameControl::checkHornMsg() {
    std::lock_guard<std::mutex> lock(m_uiMutex);
    if (m_hornQueue.empty()) return nullptr;
    std::unique_ptr<HornMsg> horn = std::move(m_hornQueue.front());
    m_hornQueue.pop_front();
    return horn;
}

// ---- connections ----

void CGameControl::clientReconn(int connId) {
    engine::log("#%d clientReconn", connId);
    std::string session;
    int gate, game;
    {
        CModelLock lock;
        session = m_loginSession;
        gate = m_gateConn;
        game = m_gameConn;
    }
    if (connId != 0 && connId == gate) {
        if (session.empty()) return;  // nobody has logged in yet
        sendLoginAsk(session, true, false);
        // The room is gone on the server's side once the gate link dropped.
        UIMsgPtr quit = createUIMsg(cmd::kQuitRoom, 0);
        addNumber(quit.get(), "quit", 1);
        pushToCurrentScene(std::move(quit), {kQidRoom});
    } else if (connId != 0 && connId == game) {
        if (currentScene() == kQidGame) sendPlayerConnectAsk(false);
    }
}

void CGameControl::closeGameConn() {
    m_client.closeConnect(gameConn());
}

void CGameControl::exitGame() {
    sdkSavePlayerInfo("exitServer");
    m_client.stop();
    engine::Director::getInstance()->end();
}

// ---- asks ----

void CGameControl::sendAsk(int connId, uint16_t cmdId, const google::protobuf::MessageLite* body,
                           bool lock) {
    assertModelLockFree();
    cmsg msg;
    msg.cmd = cmdId;
    if (body != nullptr && !body->SerializeToString(&msg.data)) {
        engine::log("%s serialize fail", body->GetTypeName().c_str());
        return;
    }
    m_client.sendMessage(connId, msg, lock);
}

void CGameControl::sendLoginAsk(const std::string& session, bool reconn, bool lock) {
    int gate;
    {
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

void CGameControl::sendNewRoleAsk(int sex, const std::string& nickname) {
    Terminal::NewRoleAsk ask;
    // Nothing stores "SESSION" yet; the server knows the account by its logged-in gate link.
    ask.set_session(engine::KvStore::getInstance()->getString("SESSION"));
    ask.set_nickname(nickname);
    ask.set_sex(sex);
    int gate;
    {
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

void CGameControl::sendUpdateBaseData() {
    sendAsk(gateConn(), cmd::kUpdateBaseData, nullptr, true);
}

void CGameControl::sendPlayerConnectAsk(bool lock) {
    Terminal::PlayerConnectAsk ask;
    int game;
    ask.set_roomid(m_room.roomid());
    {
        CModelLock guard;
        ask.set_session(m_gameSession);
        game = m_gameConn;
    }
    sendAsk(game, cmd::kPlayerConnect, &ask, lock);
}

void CGameControl::pushUpdateBaseDataMsg(int addCoins, int addTickets) {
    int coins, tickets;
    {
        CModelLock lock;  // one consistent pair
        coins = m_role.coins();
        tickets = m_role.tickets();
    }
    UIMsgPtr msg = createUIMsg(cmd::kUpdateBaseData, 0);
    addNumber(msg.get(), "coins", coins);
    addNumber(msg.get(), "tickets", tickets);
    addNumber(msg.get(), "add_coins", addCoins);
    addNumber(msg.get(), "add_tickets", addTickets);
    pushUIMsg(kQidWorld, std::move(msg));
}

void CGameControl::sdkSavePlayerInfo(const char* type) {
    UIMsgPtr info(cJSON_CreateObject());
    cJSON_AddItemToObject(info.get(), "type", cJSON_CreateString(type ? type : ""));
    {
        CModelLock lock;
        addNumber(info.get(), "roleid", m_role.roleid());
        addNumber(info.get(), "lev", m_role.level());
        cJSON_AddItemToObject(info.get(), "nickname",
                              cJSON_CreateString(m_role.nickname().c_str()));
        addNumber(info.get(), "gender", m_role.sex());
        addNumber(info.get(), "rankv", m_role.rank());
        addNumber(info.get(), "tickets", m_role.tickets());
    }
    char* text = cJSON_PrintUnformatted(info.get());
    if (text == nullptr) return;
    std::string json(text);
    cJSON_free(text);
    engine::JavaBridge::callStaticVoidMethod(kHostClass, "cppSavePLayerInfo",
                                             "(Ljava/lang/String;)V", {json});
}

// ---- handlers ----

void CGameControl::upgradeApk(const cmsg&) {
    CInstallerDownload(*this).run();
}

void CGameControl::onLoadItemDesc(const cmsg& msg) {
    Terminal::LoadItemConfig cfg;
    if (!parseBody(msg, cfg)) return;
    CGameCfg::instance()->loadItemCfg(cfg);
}

void CGameControl::onQueryRoleRes(const cmsg& msg) {
    Terminal::QueryRoleRes res;
    if (!parseBody(msg, res)) return;
    const uint32_t roleid = res.role().roleid();
    {
        CModelLock lock;
        m_queriedRoles[roleid] = res.role();
    }
    UIMsgPtr ui = createUIMsg(msg.cmd, msg.err);
    addNumber(ui.get(), "roleid", roleid);
    // Only the lobby and the room show a role card; elsewhere the copy waits in the cache.
    pushToCurrentScene(std::move(ui), {kQidWorld, kQidRoom});
}

void CGameControl::onLoginRes(const cmsg& msg) {
    Terminal::LoginRes res;
    if (!parseBody(msg, res)) return;
    UIMsgPtr ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == 0) {
        bool reconn;
        {
            CModelLock lock;
            reconn = m_loginReconn;
        }
        m_role.initData(res.role(), reconn);
        const uint32_t roleid = res.role().roleid();
        addNumber(ui.get(), "roleid", roleid);
        // Role id 0: the account has no role yet and the launch scene opens role creation.
        if (roleid != 0) sdkSavePlayerInfo("enterServer");
    }
    pushUIMsg(kQidLaunch, std::move(ui));
}

void CGameControl::onNewRoleRes(const cmsg& msg) {
    Terminal::NewRoleRes res;
    if (!parseBody(msg, res)) return;
    m_role.initData(res.role());
    UIMsgPtr ui = createUIMsg(msg.cmd, msg.err);
    addNumber(ui.get(), "roleid", res.role().roleid());
    pushUIMsg(kQidCreateRole, std::move(ui));
    if (msg.err == 0) sdkSavePlayerInfo("createRole");
}

void CGameControl::onSignInRes(const cmsg& msg) {
    Terminal::SignInRes res;
    if (!parseBody(msg, res)) return;
    UIMsgPtr ui = createUIMsg(msg.cmd, msg.err);
    if (msg.err == 0) {
        {
            CModelLock lock;
            m_role.setSignTimes(res.stimes());
            m_role.setSignStamp(res.stamp());
            // Wraps like the server's 32-bit counter instead of overflowing.
            m_role.setCoins(static_cast<int>(static_cast<uint32_t>(m_role.coins()) +
                                             static_cast<uint32_t>(res.add_coins())));
        }
        pushUpdateBaseDataMsg(0, 0);
        addNumber(ui.get(), "stimes", res.stimes());
        addNumber(ui.get(), "add_coins", res.add_coins());
    }
    pushUIMsg(kQidWorld, std::move(ui));
}

void CGameControl::onUpdateBaseData(const cmsg& msg) {
    Terminal::UpdateBaseData data;
    if (!parseBody(msg, data)) return;
    m_role.updateBase(data, [this] { sdkSavePlayerInfo("levelUp"); });
    pushUpdateBaseDataMsg(0, 0);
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

void CGameControl::setLaunchInfo(UIMsgPtr info) {
    UIMsgPtr old;
    {
        CModelLock lock;
        old = std::exchange(m_launchInfo, std::move(info));
    }
}

UIMsgPtr CGameControl::launchInfo() const {
    CModelLock lock;
    if (!m_launchInfo) return nullptr;
    return UIMsgPtr(cJSON_Duplicate(m_launchInfo.get(), 1));
}

bool CGameControl::queriedRole(uint32_t roleid, Common::RoleData* out) const {
    CModelLock lock;
    auto it = m_queriedRoles.find(roleid);
    if (it == m_queriedRoles.end()) return false;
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
    m_mallItems = std::move(items);
}

Terminal::GameMap CGameControl::gameMap() const {
    CModelLock lock;
    return m_gameMap;
}

void CGameControl::setGameMap(const Terminal::GameMap& map) {
    CModelLock lock;
    m_gameMap = map;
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
    m_downloadTotal.store(total);
    m_downloadDone.store(done);
}
