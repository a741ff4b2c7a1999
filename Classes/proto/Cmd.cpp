/*
 * Holds the protocol's command table and answers questions about it by id. Each row ties a command
 * to its connection, body types, handler name and the queues the handler may post to, kept as a
 * bit mask. listened, acceptedFrom and postsTo look the row up through find, which relies on the
 * rows being sorted by id. An id without a row is not listened for, posts nowhere and is accepted
 * only as a local message.
 */
#include "Cmd.h"

#include <algorithm>

namespace cmd {

namespace {

// Builds the queues mask of a row from its queue ids: q(kQidRoom) is 1 << 5 = 32. A row that posts
// nothing has a plain 0 instead.
constexpr uint8_t q(SCENE_MSG_QID a) {
    return queueBit(a);
}
// Each queue has its own bit, so argument order does not matter: kQidWorld and kQidRoom give 8 |
// 32 = 40.
constexpr uint8_t q(SCENE_MSG_QID a, SCENE_MSG_QID b) {
    return queueBit(a) | queueBit(b);
}
constexpr uint8_t q(SCENE_MSG_QID a, SCENE_MSG_QID b, SCENE_MSG_QID c) {
    return queueBit(a) | queueBit(b) | queueBit(c);
}

// One-letter names for the two server connections the rows use; the only other value in the table
// is kLocal, on the upgrade row.
constexpr Conn G = Conn::kGate;
constexpr Conn M = Conn::kGame;

}  // namespace

// clang-format off
const std::array<Info, kTableSize> kTable = {{
    {kUpgradeApk, Conn::kLocal, nullptr, nullptr, "upgradeApk", q(kQidLaunch), true},
    {kLogin, G, "Terminal.LoginAsk", "Terminal.LoginRes", "onLoginRes", q(kQidLaunch), false},
    {kNewRole, G, "Terminal.NewRoleAsk", "Terminal.NewRoleRes", "onNewRoleRes", q(kQidCreateRole), false},
    {kSignIn, G, "", "Terminal.SignInRes", "onSignInRes", q(kQidWorld), false},
    {kWorldChat, G, "Terminal.WorldChat", nullptr, nullptr, 0, false},
    {kBroadcastChat, G, nullptr, "Terminal.BroadcaseWorldChat", "onBroadcastChat", q(kQidWorld), false},
    {kFastMatch, G, "Terminal.FastMatchAsk", "Terminal.FastMatchRes", "onFastMatchRes", q(kQidWorld, kQidRoom), true},
    {kCreateRoom, G, "Terminal.CreateRoomAsk", "Terminal.CreateRoomRes", "onCreateRoomRes", q(kQidWorld, kQidCreateRoom, kQidRoom), false},
    {kRoomInvite, G, "Terminal.RoomInviteAsk", "Terminal.RoomInviteRes", "onRoomInviteRes", q(kQidShared), false},
    {kAutoMatchOK, G, nullptr, "Terminal.AutoMatchOK", "onAutoMatchOK", q(kQidWorld, kQidRoom), false},
    {kJoinRoom, G, "Terminal.JoinRoomAsk", "Terminal.JoinRoomRes", "onJoinRoomRes", q(kQidWorld, kQidRoom), true},
    {kQuitRoom, G, "", "Terminal.QuitRoomRes", "onQuitRoomRes", q(kQidRoom), true},
    {kChangeTeam, G, "", "Terminal.ChangeTeamRes", "onChangeTeamRes", q(kQidRoom), false},
    {kRoomReady, G, "", "Terminal.RoomReadyRes", "onRoomReadyRes", q(kQidRoom), false},
    {kBeginGame, G, "", "Terminal.BeginGameRes", "onBeginGameRes", q(kQidRoom), false},
    {kCancelGame, G, nullptr, "", "onCancelGame", q(kQidRoom), false},
    {kRoomChat, G, "Terminal.RoomChatAsk", "Terminal.RoomChatRes", "onRoomChatRes", q(kQidRoom), false},
    {kApplyFriend, G, "Terminal.ApplyFriendAsk", nullptr, nullptr, 0, false},
    {kAgreeApplyFriend, G, "Terminal.AgreeApplyFriendAsk", "Terminal.AgreeApplyFriendRes", "onAgreeApplyFriendRes", q(kQidWorld), false},
    {kDeleteFriend, G, "Terminal.DeleteFriendAsk", "Terminal.DeleteFriendRes", "onDeleteFriendRes", q(kQidWorld), false},
    {kTipApplyFriend, G, nullptr, "Terminal.TipApplyFriend", "onTipApplyFriend", q(kQidWorld), false},
    {kTipOnlineFriend, G, nullptr, "Terminal.TipOnlineFriend", "onTipOnlineFriend", q(kQidWorld), false},
    {kSendFriendMsg, G, "Terminal.SendFriendMsg", nullptr, nullptr, 0, false},
    {kRecvFriendMsg, G, nullptr, "Terminal.RecvFriendMsg", "onRecvFriendMsg", q(kQidWorld), false},
    {kReadApplications, G, "", nullptr, nullptr, 0, false},
    {kMailNotice, G, nullptr, "", "onMailNotice", q(kQidWorld), false},
    {kListMail, G, "Terminal.ListMailAsk", "Terminal.ListMailRes", "onListMailRes", q(kQidWorld), false},
    {kReadMail, G, "Terminal.ReadMail", "Terminal.ReadMail", "onReadMail", q(kQidWorld), false},
    {kExtractMailItem, G, "Terminal.ExtractMailItemAsk", "Terminal.ExtractMailItemRes", "onExtractMailItemRes", q(kQidWorld), false},
    {kListMallItem, G, "", "Terminal.ListMallItem", "onListMallItem", q(kQidWorld), false},
    {kBuyMallItem, G, "Terminal.BuyMallItemAsk", "Terminal.BuyMallItemRes", "onBuyMallItemRes", q(kQidWorld), false},
    {kPlayerConnect, M, "Terminal.PlayerConnectAsk", "Terminal.PlayerConnectRes", "onPlayerConnToRes", q(kQidRoom), false},
    {kEnterGame, M, nullptr, "Terminal.EnterGame", "onEnterGameRes", q(kQidRoom, kQidGame), false},
    {kOccurGameEvent, M, nullptr, "Terminal.OccurGameEvent", "onOccurGameEvent", q(kQidGame), true},
    {kRoundTurn, M, nullptr, "Terminal.RoundTurn", "onRoundTurnRes", q(kQidGame), true},
    {kThrowDice, M, "Terminal.ThrowDiceAsk", nullptr, nullptr, 0, false},
    {kBuildHouse, M, "Terminal.BuildHouseAsk", nullptr, nullptr, 0, false},
    {kUsePropCard, M, "Terminal.UsePropCardAsk", nullptr, nullptr, 0, false},
    {kRefreshCardStore, M, "Terminal.RefreshCardStoreAsk", "Terminal.RefreshCardStoreRes", "onRefreshCardStoreRes", q(kQidGame), false},
    {kBuyPropCard, M, "Terminal.BuyPropCardAsk", "Terminal.BuyPropCardRes", "onBuyPropCardRes", q(kQidGame), true},
    // Posts through the join-room and begin-game handlers.
    {kRestoreRoom, G, nullptr, "Terminal.RestoreGameRoom", "onRestoreRoom", q(kQidWorld, kQidRoom), false},
    {kRestoreFighting, M, nullptr, "Terminal.RestoreFighting", "onRestoreGameing", q(kQidGame), false},
    // Stored in the item tables; nothing is posted.
    {kLoadItemConfig, G, nullptr, "Terminal.LoadItemConfig", "onLoadItemDesc", 0, false},
    // Posted to the current scene only when that is the lobby or the room.
    {kQueryRole, G, "Terminal.QueryRoleAsk", "Terminal.QueryRoleRes", "onQueryRoleRes", q(kQidWorld, kQidRoom), false},
    {kListRankBoard, G, "", "Terminal.ListRandBoard", "onListRankBoard", q(kQidWorld), false},
    {kUseItem, G, "Terminal.UseItemAsk", "Terminal.UseItemRes", "onUseItemRes", q(kQidWorld), false},
    {kUpdateBaseData, G, "", "Terminal.UpdateBaseData", "onUpdateBaseData", q(kQidWorld), false},
    {kTodayRichest, G, nullptr, "Terminal.UpdateTodayRichest", "onTodayRichest", q(kQidWorld), false},
    {kUploadFeedback, G, "Terminal.UploadFeedback", nullptr, nullptr, 0, false},
}};

// Holds the 41 of the 49 table ids whose row has a handler, each once; the eight rows with a null
// handler are sent only. A command given a handler needs an entry here as well, and the array size
// must follow: a list shorter than the size would be padded with id 0, which has no row.
const std::array<uint16_t, 41> kListenOrder = {
    kUpgradeApk, kLoadItemConfig, kQueryRole, kListRankBoard, kBroadcastChat, kTodayRichest,
    kLogin, kNewRole, kSignIn, kCreateRoom, kRoomInvite, kFastMatch, kAutoMatchOK, kJoinRoom,
    kQuitRoom, kRoomReady, kChangeTeam, kRoomChat, kBeginGame, kCancelGame,
    kPlayerConnect, kEnterGame, kOccurGameEvent, kRoundTurn, kRefreshCardStore, kBuyPropCard,
    kRestoreRoom, kRestoreFighting,
    kAgreeApplyFriend, kDeleteFriend, kTipApplyFriend, kTipOnlineFriend, kRecvFriendMsg,
    kMailNotice, kListMail, kReadMail, kExtractMailItem, kListMallItem, kBuyMallItem,
    kUseItem, kUpdateBaseData,
};
// clang-format on

const Info* find(uint16_t id) {
    // Binary search for the first row whose id is not below the wanted one; a row out of order
    // could make existing ids unfindable.
    auto it = std::lower_bound(kTable.begin(), kTable.end(), id,
                               [](const Info& info, uint16_t key) { return info.id < key; });
    // The end test comes first because end must not be dereferenced. Asked for 1006, the search
    // stops at 1010 and the ids differ, so the answer is null; 2000 runs to the end.
    if (it == kTable.end() || it->id != id) return nullptr;
    return &*it;
}

bool listened(uint16_t id) {
    const Info* info = find(id);
    // kWorldChat has a row but a null handler, so it gives false just as an unknown id does.
    return info != nullptr && info->handler != nullptr;
}

bool acceptedFrom(uint16_t id, Conn from) {
    // Local messages pass before the lookup, so even an id without a row is accepted from the
    // program itself.
    if (from == Conn::kLocal) return true;
    const Info* info = find(id);
    // No row names kOther, so a stale connection is refused for every id; kUpgradeApk names
    // kLocal, so neither server connection can deliver it.
    return info != nullptr && info->conn == from;
}

bool postsTo(uint16_t id, SCENE_MSG_QID qid) {
    const Info* info = find(id);
    // The range test must precede queueBit, since a shift by a negative or too large amount is
    // undefined. kQueryRole has mask 40, so queues 3 and 5 give true, while 0 gives false: 40 & 1
    // = 0.
    return info != nullptr && qid >= 0 && qid < kQidCount && (info->queues & queueBit(qid)) != 0;
}

const char* connName(Conn c) {
    switch (c) {
        case Conn::kLocal:
            return "local";
        case Conn::kGate:
            return "gate";
        case Conn::kGame:
            return "game";
        case Conn::kOther:
            break;
    }
    // Reached by kOther and by a value outside the enumerators, so the result is never null.
    return "other";
}

}  // namespace cmd
