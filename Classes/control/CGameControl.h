#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Cmd.h"
#include "common.pb.h"
#include "config/CGameCfg.h"
#include "control/CRole.h"
#include "control/CRoom.h"
#include "control/CUIMsg.h"
#include "control/CUIQueues.h"
#include "control/HornMsg.h"
#include "engine/Ref.h"
#include "engine/Types.h"
#include "game/CGameMap.h"
#include "net/cmsg.h"
#include "terminal.pb.h"

class CClient;

namespace google::protobuf {
class MessageLite;
}

// "cmd" values of UI messages that no frame carries.
namespace uicmd {
constexpr int kGameConnStarted = 1;  // "connid": the new game connection (room)
constexpr int kGameEntered = 2;      // the board can be built (game)
constexpr int kPlatformSignIn = 3;   // "cid", "openid" (launch)
constexpr int kLeaveLobby = 4;       // the lobby returns to the launch scene
constexpr int kMaintain = 7;         // "content" (lobby)
constexpr int kLogout = 8;           // from the settings (launch)
constexpr int kInstaller = 102;      // installer downloaded (err 0) or its digest differs (launch)
}  // namespace uicmd

// The control core between the network client and the scenes. Scenes call the asks (send...)
// on the main thread; the handlers (on...) run on the client's message thread, update the
// models and post UI messages to the scene queues; each scene polls its queue once per frame.
//
// One file per feature: CGameControl.cpp holds the core (handler table, dispatch, sender check,
// connections, state); CGameControlAccount.cpp, CGameControlRoom.cpp, CGameControlGame.cpp,
// CGameControlSocial.cpp and CGameControlStore.cpp hold that feature's asks and handlers and
// register its handlers in its add...Handlers().
//
// Locks, in their order:
//  - the friend lock (the own role's friendMutex()) before the UI lock;
//  - the UI lock guards the scene queues, the horn queue and the current scene; it may be taken
//    under the client's connection lock (the reconnect hook);
//  - the model lock (CModelLock) guards the roles, the room, the sessions, the connection ids
//    and every cache below. It is a leaf: no client call, no UI message and no host report is
//    made while it is held. Accessors lock for themselves and return copies.
class CGameControl : public engine::Ref {
  public:
    // The host activity's class for the static Java calls.
    static constexpr const char* kHostClass = "tolv/host/Activity";

    static CGameControl* instance();

    // A control core of its own over `client` (the process one uses CClient::instance()).
    explicit CGameControl(CClient& client);
    ~CGameControl() override;
    CGameControl(const CGameControl&) = delete;
    CGameControl& operator=(const CGameControl&) = delete;

    // Registers one client listener per handled command, in the command table's listening
    // order. Call once, before CClient::start().
    void init();
    // What every listener does: drops a command that came on the wrong connection (logged),
    // then runs its handler. Also the entry for benchmarks and fuzzing.
    void dispatch(const cmsg& msg);
    bool handles(uint16_t cmd) const;
    // The handled commands in the order init() registers them, with the handler names.
    struct HandlerName {
        uint16_t cmd;
        const char* name;
    };
    std::vector<HandlerName> handlers() const;

    // ---- UI messages (CUIQueues) ----
    static CUIMsg createUIMsg(unsigned short cmd, unsigned short err);
    void pushUIMsg(int qid, CUIMsg msg);
    // The oldest message of the scene's queue, else of the shared queue 0, else an empty one.
    // Also records `qid` as the current scene.
    CUIMsg checkSceneMsg(SCENE_MSG_QID qid);
    int currentScene() const;
    // Messages waiting in one queue (diagnostics and tests).
    std::size_t queuedCount(int qid) const;
    CUIQueues& uiQueues() { return m_ui; }

    void pushHornMsg(unsigned roleid, int sex, const std::string& nickname,
                     const std::string& content);
    std::unique_ptr<HornMsg> checkHornMsg();

    // ---- connections ----
    // The client's reconnect handler: runs on the connection thread under the connection lock.
    void clientReconn(int connId);
    void closeGameConn();
    // Reports "exitServer", stops the client and ends the director. Main thread.
    void exitGame();

    // ---- asks ----
    // Account (CGameControlAccount.cpp). `lock` false only from the reconnect hook (already
    // under the connection lock).
    void sendLoginAsk(const std::string& session, bool reconn, bool lock = true);
    void sendNewRoleAsk(int sex, const std::string& nickname);
    void sendSignInAsk();
    void sendQueryRoleAsk(uint32_t roleid);
    void sendUpdateBaseData();
    // Feedback (1907): kind 1 a bug, 2 a suggestion. No answer comes.
    void sendUploadFeedback(int ftype, const std::string& content);
    // Rooms, matching and invitations (CGameControlRoom.cpp), all on the gate link. `pw` is the
    // typed room password: sent, never logged.
    void sendCreateRoomAsk(int playernum, int gamemode, const std::string& mapname,
                           const std::string& pw, bool automatch);
    void sendJoinRoomAsk(unsigned roomid);
    void sendQuitRoomAsk();
    void sendChangeTeamAsk();
    void sendRoomReadyAsk();
    void sendBeginGameAsk();
    void sendRoomInviteAsk(unsigned roleid);
    void sendRoomChatAsk(int faceid, const std::string& msg);
    // Cancelling sends autotype 0 with docancel true.
    void sendFastMatchAsk(int autotype, bool docancel);
    // Ranks (CGameControlRank.cpp).
    void sendListRankBoard();
    // Game (CGameControlGame.cpp).
    void sendPlayerConnectAsk(bool lock);
    // The dice's throw (1405). Nothing goes out while the novice guide runs: the guide plays
    // its own scripted turns.
    void sendThrowDiceAsk(bool doubleDice, int dir);
    // Prop cards and the card store (1407-1409), on the game connection; nothing goes out while
    // the novice guide runs.
    void sendUsePropCardAsk(int cardId, int value);
    void sendRefreshCardStoreAsk(int tokenType);
    void sendBuyPropCardAsk(int idx, int pcard);
    // Friends (CGameControlFriend.cpp), on the gate link.
    void sendApplyFriendAsk(uint32_t roleid);
    // Agrees to the application of `roleid`, found under the friend lock (a list changed by a
    // push cannot make it hit another applicant); false when there is none.
    bool sendAgreeApplyFriendAsk(uint32_t roleid);
    // Refuses locally: nothing goes to the server. False when there is no such application.
    bool delApplication(uint32_t roleid);
    void sendDeleteFriendAsk(uint32_t roleid);
    void sendFriendMsg(uint32_t roleid, const std::string& msg);
    void sendReadFriendApplys();
    // Mail (CGameControlMail.cpp): the list asks only for mails newer than the newest held.
    void sendListMail();
    void sendReadMail(uint32_t mailid);
    void sendExtractMailItemAsk(uint32_t mailid);
    // Store (CGameControlStore.cpp). `param` is the horn's line or the new name; else empty.
    void sendListMallItem();
    void sendBuyMallItemAsk(int itemid, bool useCoins);
    void sendUseItemAsk(int itemid, const std::string& param);
    // Houses (CGameControlHouse.cpp): the build dialog's option (1406) on the game link;
    // nothing goes out while the novice guide runs.
    void sendBuildHouseAsk(int option);
    // World chat (CGameControlSocial.cpp).
    void sendWorldChat(const std::string& content);
    // When the last world-chat line was sent (seconds, 0 before the first); main thread.
    int64_t lastWorldChat() const { return m_lastWorldChat.load(); }
    void setLastWorldChat(int64_t secs) { m_lastWorldChat.store(secs); }

    // Posts the own role's currencies to the lobby (1905) with what was just added.
    void pushUpdateBaseDataMsg(int addCoins, int addTickets);
    // Hands the own role's summary to the host activity ("enterServer", "createRole",
    // "levelUp", "exitServer").
    void sdkSavePlayerInfo(const char* type);

    // ---- handlers (message thread) ----
    // Account (CGameControlAccount.cpp).
    // The installer download (local command 101); blocks the message thread while it runs.
    void upgradeApk(const cmsg& msg);
    void onLoadItemDesc(const cmsg& msg);
    void onQueryRoleRes(const cmsg& msg);
    void onLoginRes(const cmsg& msg);
    void onNewRoleRes(const cmsg& msg);
    void onSignInRes(const cmsg& msg);
    void onUpdateBaseData(const cmsg& msg);
    // Rooms, matching and invitations (CGameControlRoom.cpp).
    void onCreateRoomRes(const cmsg& msg);
    void onRoomInviteRes(const cmsg& msg);
    void onFastMatchRes(const cmsg& msg);
    void onAutoMatchOK(const cmsg& msg);
    void onJoinRoomRes(const cmsg& msg);
    void onQuitRoomRes(const cmsg& msg);
    void onRoomReadyRes(const cmsg& msg);
    void onChangeTeamRes(const cmsg& msg);
    void onRoomChatRes(const cmsg& msg);
    void onBeginGameRes(const cmsg& msg);
    void onCancelGame(const cmsg& msg);
    // The game server's seats connected so far (1401), shown by the room while the game starts.
    void onPlayerConnToRes(const cmsg& msg);
    // The game's board (1402): kept aside as the pending board; the room enters the game scene
    // and the game scene's start (local command 2) makes it the current board.
    void onEnterGameRes(const cmsg& msg);
    // Game events outside a move (1403) and round turns (1404), turned into records for the
    // game scene's queue.
    void onOccurGameEvent(const cmsg& msg);
    void onRoundTurnRes(const cmsg& msg);
    // Restore after a fresh login (1410): the room is joined and the game link opened as if
    // its join (1014) and begin (1018) answers had come.
    void onRestoreRoom(const cmsg& msg);
    // Restore of the running game (1411): kept for the game scene, which is rebuilt from an
    // enter-game and a first round turn made from it.
    void onRestoreGameing(const cmsg& msg);
    // Card store answers (1408, 1409) for the game scene; a refresh also keeps the totals.
    void onRefreshCardStoreRes(const cmsg& msg);
    void onBuyPropCardRes(const cmsg& msg);
    // The game scene's record of one event. Seats index the room: a seat outside 0-3 or an
    // empty one reads its role's fields as 0 ("on_domain" of a bought lot), logged.
    json::Ptr extractJsonEvent(const Terminal::GameEvent& ev) const;
    // World chat and horn broadcasts (CGameControlSocial.cpp).
    void onBroadcastChat(const cmsg& msg);
    // Store (CGameControlStore.cpp): the mall's list, purchases and using items. The role
    // changes only with an answer whose error code is 0.
    void onListMallItem(const cmsg& msg);
    void onBuyMallItemRes(const cmsg& msg);
    void onUseItemRes(const cmsg& msg);
    // Ranks (CGameControlRank.cpp): the board is kept (rankBoard()) and announced to the lobby
    // only while it is current; today's richest always goes to the lobby's queue.
    void onListRankBoard(const cmsg& msg);
    void onTodayRichest(const cmsg& msg);

    // Friends (CGameControlFriend.cpp): each holds the friend lock while it changes the lists
    // and posts, so the order is friend lock, then UI lock.
    void onAgreeApplyFriendRes(const cmsg& msg);
    void onDeleteFriendRes(const cmsg& msg);
    void onTipApplyFriend(const cmsg& msg);
    void onTipOnlineFriend(const cmsg& msg);
    void onRecvFriendMsg(const cmsg& msg);
    // Mail (CGameControlMail.cpp).
    void onMailNotice(const cmsg& msg);
    void onListMailRes(const cmsg& msg);
    void onReadMail(const cmsg& msg);
    // Credits the attachments only when the server handed them out (err 0).
    void onExtractMailItemRes(const cmsg& msg);

    // ---- state ----
    CRole& role() { return m_role; }
    const CRole& role() const { return m_role; }
    CRoom& room() { return m_room; }
    // The friend lock: the own role's friend and application lists.
    std::recursive_mutex& friendMutex() const { return m_role.friendMutex(); }

    int gateConn() const;
    void setGateConn(int id);
    int gameConn() const;
    void setGameConn(int id);
    std::string loginSession() const;
    // At log-out: a gate reconnection then has no one to log in again.
    void clearLoginSession();
    std::string gameSession() const;
    void setGameSession(const std::string& session);

    std::string platformNickname() const;
    std::string platformAvatar() const;
    void setPlatformUser(const std::string& nickname, const std::string& avatar);

    // The launch entry answer, kept for the whole run; the getter returns a copy (or an empty
    // message).
    void setLaunchInfo(CUIMsg info);
    CUIMsg launchInfo() const;

    // Roles fetched with sendQueryRoleAsk; false when that role was never answered.
    bool queriedRole(uint32_t roleid, Common::RoleData* out) const;

    Terminal::ListRandBoard rankBoard() const;
    void setRankBoard(const Terminal::ListRandBoard& board);

    struct MallItem {
        int itemid = 0;
        int coins = 0;
        int tickets = 0;
    };
    std::vector<MallItem> mallItems() const;
    void setMallItems(std::vector<MallItem> items);

    // ---- the board (CGameControlGame.cpp) ----
    // A map that arrived on the message thread (a game entered or restored) waits here until
    // the main thread takes it, so a scene never reads a board while it is replaced.
    void setPendingGameMap(const Terminal::GameMap& map);
    bool hasPendingGameMap() const;
    // Main thread (the game scene's start): the pending map becomes the current board. False,
    // and the current board kept, when none waits.
    bool takePendingGameMap();
    // The novice guide's enter-game (1402) with the board of "guidemap.json", queued as if the
    // game server had sent it. When that file gives no road, the guide ends (guiding 0) and
    // nothing is queued: false.
    bool pushGuideEnterGame();
    // The novice guide's scripted answers (CGameControlGuide.cpp), queued as if a server had
    // sent them, so the ordinary handlers run.
    enum class GuideScript {
        kEmptyTurn,   // a throw the guide does not expect: a round turn that does nothing
        kRound1,      // the game's first round turn
        kWalk1,       // the local seat's first walk, buying lot 0
        kRivalWalk1,  // the other seat's round 1
        kRemoteDice,  // card 23 shown
        kWalk2,       // the walk to the own lot 1
        kBuild,       // the house built and the other seat's round 2
        kRivalWalk2,  // the other seat's round 2
        kPurchase,    // card 5 bought, always into slot 7
        kFreeze,      // card 5 used on the other seat
        kWalk3,       // the last local walk and the other seat's round 3
        kEnd,         // the rent the other seat cannot pay, both seats out, the game's end
        kQuitRoom,    // leaving the tutorial room
    };
    void pushGuideScript(GuideScript script);
    // The lobby's tutorial match: the matching answer at once, the room's join answer later.
    void pushGuideFastMatch();
    void pushGuideJoinRoom();
    // The script the guide answers a throw with at its current step.
    GuideScript guideThrowScript() const;
    void pushGuideBody(uint16_t command, const std::string& body);
    // Main thread: replaces the current board at once (tests, tools).
    void setGameMap(const Terminal::GameMap& map);
    // The current board. Main thread only: only the two calls above replace it.
    const CGameMap& board() const { return m_board; }
    CGameMap& board() { return m_board; }
    // Centre of road grid `pos` on the current board; nothing (logged) when it is not there.
    std::optional<engine::Vec2> roadGridPos(int pos) const { return m_board.roadGridPos(pos); }
    Terminal::RestoreFighting restoreData() const;
    void setRestoreData(const Terminal::RestoreFighting& data);

    // Installer download progress, written on the message thread.
    int downloadTotal() const { return m_downloadTotal.load(); }
    int downloadDone() const { return m_downloadDone.load(); }
    void setDownloadProgress(int total, int done);

  private:
    using Handler = void (CGameControl::*)(const cmsg&);
    struct HandlerEntry {
        uint16_t cmd;
        Handler fn;
        const char* name;
    };
    using HandlerTable = std::vector<HandlerEntry>;
    // The whole table in the command table's listening order, from each feature's rows.
    static HandlerTable buildHandlers();
    // One per feature, each in that feature's file.
    static void addAccountHandlers(HandlerTable& table);
    static void addRoomHandlers(HandlerTable& table);
    static void addGameHandlers(HandlerTable& table);
    static void addSocialHandlers(HandlerTable& table);
    static void addFriendHandlers(HandlerTable& table);
    static void addMailHandlers(HandlerTable& table);
    static void addStoreHandlers(HandlerTable& table);
    static void addRankHandlers(HandlerTable& table);

    cmd::Conn senderOf(int connId) const;
    void sendAsk(int connId, uint16_t cmdId, const google::protobuf::MessageLite* body, bool lock);
    // Posts to the current scene when it is one of `allowed`; false when nothing was posted.
    bool pushToCurrentScene(CUIMsg msg, std::initializer_list<int> allowed);

    CClient& m_client;
    const HandlerTable m_handlers;  // fixed at construction, read without a lock

    CUIQueues m_ui;  // UI lock

    // Model lock
    CUIMsg m_launchInfo;
    CRole m_role;
    CRoom m_room;
    std::optional<CGameMap> m_pendingBoard;
    Terminal::RestoreFighting m_restoreData;
    bool m_storeRebuilt = false;  // a restore rebuilt the card store; no refresh answer since
    int m_gateConn = 0;
    int m_gameConn = 0;
    std::string m_loginSession;
    bool m_loginReconn = false;  // the last login ask was a reconnection
    std::string m_gameSession;
    std::string m_platformNickname;
    std::string m_platformAvatar;
    std::map<uint32_t, Common::RoleData> m_queriedRoles;
    Terminal::ListRandBoard m_rankBoard;
    std::vector<MallItem> m_mallItems;

    CGameMap m_board;  // main thread only

    std::atomic<int> m_downloadTotal{0};
    std::atomic<int> m_downloadDone{0};
    std::atomic<int64_t> m_lastWorldChat{0};
};
