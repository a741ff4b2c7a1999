// Command identifiers of the client's protocol: which body each carries, which connection it
// travels on, which handler listens for it and which scene queues that handler feeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Scene queues of the UI messages; each is polled by one scene, 0 by any scene whose own is empty.
enum SCENE_MSG_QID : int {
    kQidShared = 0,
    kQidLaunch = 1,
    kQidCreateRole = 2,
    kQidWorld = 3,
    kQidCreateRoom = 4,
    kQidRoom = 5,
    kQidGame = 6,
};
constexpr int kQidCount = 7;

namespace cmd {

// Internal trigger, queued locally by pushMsg only.
constexpr uint16_t kUpgradeApk = 101;

// Account, chat and rooms
constexpr uint16_t kLogin = 1001;
constexpr uint16_t kNewRole = 1002;
constexpr uint16_t kSignIn = 1003;
constexpr uint16_t kWorldChat = 1004;
constexpr uint16_t kBroadcastChat = 1005;
constexpr uint16_t kFastMatch = 1010;
constexpr uint16_t kCreateRoom = 1011;
constexpr uint16_t kRoomInvite = 1012;
constexpr uint16_t kAutoMatchOK = 1013;
constexpr uint16_t kJoinRoom = 1014;
constexpr uint16_t kQuitRoom = 1015;
constexpr uint16_t kChangeTeam = 1016;
constexpr uint16_t kRoomReady = 1017;
constexpr uint16_t kBeginGame = 1018;
constexpr uint16_t kCancelGame = 1019;
constexpr uint16_t kRoomChat = 1020;

// Friends
constexpr uint16_t kApplyFriend = 1101;
constexpr uint16_t kAgreeApplyFriend = 1102;
constexpr uint16_t kDeleteFriend = 1103;
constexpr uint16_t kTipApplyFriend = 1104;
constexpr uint16_t kTipOnlineFriend = 1105;
constexpr uint16_t kSendFriendMsg = 1106;
constexpr uint16_t kRecvFriendMsg = 1107;
constexpr uint16_t kReadApplications = 1109;

// Mail
constexpr uint16_t kMailNotice = 1201;
constexpr uint16_t kListMail = 1202;
constexpr uint16_t kReadMail = 1203;
constexpr uint16_t kExtractMailItem = 1204;

// Mall
constexpr uint16_t kListMallItem = 1301;
constexpr uint16_t kBuyMallItem = 1302;

// Board game
constexpr uint16_t kPlayerConnect = 1401;
constexpr uint16_t kEnterGame = 1402;
constexpr uint16_t kOccurGameEvent = 1403;
constexpr uint16_t kRoundTurn = 1404;
constexpr uint16_t kThrowDice = 1405;
constexpr uint16_t kBuildHouse = 1406;
constexpr uint16_t kUsePropCard = 1407;
constexpr uint16_t kRefreshCardStore = 1408;
constexpr uint16_t kBuyPropCard = 1409;
constexpr uint16_t kRestoreRoom = 1410;
constexpr uint16_t kRestoreFighting = 1411;

// Role and configuration data
constexpr uint16_t kLoadItemConfig = 1901;
constexpr uint16_t kQueryRole = 1902;
constexpr uint16_t kListRankBoard = 1903;
constexpr uint16_t kUseItem = 1904;
constexpr uint16_t kUpdateBaseData = 1905;
constexpr uint16_t kTodayRichest = 1906;
constexpr uint16_t kUploadFeedback = 1907;

// The launch entry request: an HTTP request with a JSON body, never a frame.
constexpr uint16_t kEntry = 10001;

// Where a command may come from. kLocal is a cmsg queued by pushMsg (connection id 0); kOther
// is any connection that is neither the gate nor the current game connection (a stale one).
enum class Conn : uint8_t { kLocal, kGate, kGame, kOther };

struct Info {
    uint16_t id;
    Conn conn;            // the connection it travels on; kLocal for the internal trigger
    const char* ask;      // body type sent; "" an empty frame; nullptr nothing is sent
    const char* answer;   // body type received; "" an empty push; nullptr nothing is expected
    const char* handler;  // nullptr: the client does not listen for it
    uint8_t queues;       // bit q set: the handler may post to queue q
    bool local;           // the client also builds this answer itself and queues it with pushMsg
};

constexpr uint8_t queueBit(SCENE_MSG_QID q) {
    return static_cast<uint8_t>(1u << q);
}

// Sorted by id.
constexpr std::size_t kTableSize = 49;
extern const std::array<Info, kTableSize> kTable;

// The order in which the control core registers its listeners.
extern const std::array<uint16_t, 41> kListenOrder;

// nullptr for an id that is not in the table (10001 is not a frame and is not in it).
const Info* find(uint16_t id);

// True when a handler is registered for the id.
bool listened(uint16_t id);

// Whether a cmsg with this id may be dispatched when it arrived from `from`. A local pushMsg is
// always accepted; otherwise it must come on the connection the table names.
bool acceptedFrom(uint16_t id, Conn from);

// True when the handler of `id` may post to queue `q`.
bool postsTo(uint16_t id, SCENE_MSG_QID q);

const char* connName(Conn c);

}  // namespace cmd
