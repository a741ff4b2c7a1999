// The command table: lookups, the listener order and which connection may send what.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Cmd.h"
#include "terminal.pb.h"

namespace {

// Comparing neighbours with a strict less-than proves both properties at once: a repeated id fails
// just as a swapped pair does.
TEST(Cmd, TableIsSortedWithUniqueIds) {
    for (std::size_t i = 1; i < cmd::kTable.size(); ++i)
        EXPECT_LT(cmd::kTable[i - 1].id, cmd::kTable[i].id) << "at " << cmd::kTable[i].id;
}

// The set is built from the generated classes, so a message dropped from the schema stops this
// test from compiling, and a misspelt name in the table fails the count below. A body type new to
// the table has to be added here as well.
TEST(Cmd, EveryBodyTypeNamedIsARealMessage) {
    const std::set<std::string> known = {
        Terminal::AgreeApplyFriendAsk().GetTypeName(),
        Terminal::AgreeApplyFriendRes().GetTypeName(),
        Terminal::ApplyFriendAsk().GetTypeName(),
        Terminal::AutoMatchOK().GetTypeName(),
        Terminal::BeginGameRes().GetTypeName(),
        Terminal::BroadcaseWorldChat().GetTypeName(),
        Terminal::BuildHouseAsk().GetTypeName(),
        Terminal::BuyMallItemAsk().GetTypeName(),
        Terminal::BuyMallItemRes().GetTypeName(),
        Terminal::BuyPropCardAsk().GetTypeName(),
        Terminal::BuyPropCardRes().GetTypeName(),
        Terminal::ChangeTeamRes().GetTypeName(),
        Terminal::CreateRoomAsk().GetTypeName(),
        Terminal::CreateRoomRes().GetTypeName(),
        Terminal::DeleteFriendAsk().GetTypeName(),
        Terminal::DeleteFriendRes().GetTypeName(),
        Terminal::EnterGame().GetTypeName(),
        Terminal::ExtractMailItemAsk().GetTypeName(),
        Terminal::ExtractMailItemRes().GetTypeName(),
        Terminal::FastMatchAsk().GetTypeName(),
        Terminal::FastMatchRes().GetTypeName(),
        Terminal::JoinRoomAsk().GetTypeName(),
        Terminal::JoinRoomRes().GetTypeName(),
        Terminal::ListMailAsk().GetTypeName(),
        Terminal::ListMailRes().GetTypeName(),
        Terminal::ListMallItem().GetTypeName(),
        Terminal::ListRandBoard().GetTypeName(),
        Terminal::LoadItemConfig().GetTypeName(),
        Terminal::LoginAsk().GetTypeName(),
        Terminal::LoginRes().GetTypeName(),
        Terminal::NewRoleAsk().GetTypeName(),
        Terminal::NewRoleRes().GetTypeName(),
        Terminal::OccurGameEvent().GetTypeName(),
        Terminal::PlayerConnectAsk().GetTypeName(),
        Terminal::PlayerConnectRes().GetTypeName(),
        Terminal::QueryRoleAsk().GetTypeName(),
        Terminal::QueryRoleRes().GetTypeName(),
        Terminal::QuitRoomRes().GetTypeName(),
        Terminal::ReadMail().GetTypeName(),
        Terminal::RecvFriendMsg().GetTypeName(),
        Terminal::RefreshCardStoreAsk().GetTypeName(),
        Terminal::RefreshCardStoreRes().GetTypeName(),
        Terminal::RestoreFighting().GetTypeName(),
        Terminal::RestoreGameRoom().GetTypeName(),
        Terminal::RoomChatAsk().GetTypeName(),
        Terminal::RoomChatRes().GetTypeName(),
        Terminal::RoomInviteAsk().GetTypeName(),
        Terminal::RoomInviteRes().GetTypeName(),
        Terminal::RoomReadyRes().GetTypeName(),
        Terminal::RoundTurn().GetTypeName(),
        Terminal::SendFriendMsg().GetTypeName(),
        Terminal::SignInRes().GetTypeName(),
        Terminal::ThrowDiceAsk().GetTypeName(),
        Terminal::TipApplyFriend().GetTypeName(),
        Terminal::TipOnlineFriend().GetTypeName(),
        Terminal::UpdateBaseData().GetTypeName(),
        Terminal::UpdateTodayRichest().GetTypeName(),
        Terminal::UploadFeedback().GetTypeName(),
        Terminal::UseItemAsk().GetTypeName(),
        Terminal::UseItemRes().GetTypeName(),
        Terminal::UsePropCardAsk().GetTypeName(),
        Terminal::WorldChat().GetTypeName(),
    };
    for (const auto& info : cmd::kTable) {
        for (const char* type : {info.ask, info.answer}) {
            // A null means no body is named for that direction and "" an empty one, so neither is
            // a type to look up.
            if (type == nullptr || *type == '\0') continue;
            EXPECT_EQ(known.count(type), 1u) << info.id << " names " << type;
        }
    }
}

// Three checks work together: the length, the absence of repeats, and equality with the set of
// table rows that have a handler. Equality fails in both directions, for a handler missing from
// the order and for an id in the order that has no handler in the table.
TEST(Cmd, ListenOrderHoldsEveryHandlerOnce) {
    EXPECT_EQ(cmd::kListenOrder.size(), 41u);
    std::set<uint16_t> ordered(cmd::kListenOrder.begin(), cmd::kListenOrder.end());
    EXPECT_EQ(ordered.size(), cmd::kListenOrder.size()) << "an id is registered twice";
    std::set<uint16_t> withHandler;
    for (const auto& info : cmd::kTable)
        if (info.handler != nullptr) withHandler.insert(info.id);
    EXPECT_EQ(ordered, withHandler);
    // First and last as the control core registers them.
    EXPECT_EQ(cmd::kListenOrder.front(), cmd::kUpgradeApk);
    // Positions count from 0, so index 1 is the second id registered and index 6 the seventh, 1001
    // in the full list of the next test.
    EXPECT_EQ(cmd::kListenOrder[1], cmd::kLoadItemConfig);
    EXPECT_EQ(cmd::kListenOrder[6], cmd::kLogin);
    EXPECT_EQ(cmd::kListenOrder.back(), cmd::kUpdateBaseData);
}

TEST(Cmd, ListenOrderIsTheRegistrationOrderNotTheNumericOne) {
    // Written out in full: several neighbours (1017 before 1016, 1020 before 1018, the friend
    // and mail pushes after the game ones) are out of numeric order on purpose.
    const std::vector<uint16_t> expected = {
        101,  1901, 1902, 1903, 1005, 1906, 1001, 1002, 1003, 1011, 1012, 1010, 1013, 1014,
        1015, 1017, 1016, 1020, 1018, 1019, 1401, 1402, 1403, 1404, 1408, 1409, 1410, 1411,
        1102, 1103, 1104, 1105, 1107, 1201, 1202, 1203, 1204, 1301, 1302, 1904, 1905,
    };
    // The copy gives both sides the same type, so one comparison checks length, values and order
    // together.
    const std::vector<uint16_t> order(cmd::kListenOrder.begin(), cmd::kListenOrder.end());
    EXPECT_EQ(expected, order);
}

// One expected lookup. For an id with found false the conn value is filler and is not compared.
struct Row {
    uint16_t id;
    bool found;
    cmd::Conn conn;
    const char* handler;  // nullptr: nobody listens
};

// The rows mix ids with a handler, ids in the table that nobody listens to, and ids absent from
// it, with 0 and 65535 as the ends of the uint16_t range.
TEST(Cmd, FindReturnsTheRowOfAnId) {
    using cmd::Conn;
    const std::vector<Row> rows = {
        {101, true, Conn::kLocal, "upgradeApk"},
        {1001, true, Conn::kGate, "onLoginRes"},
        {1004, true, Conn::kGate, nullptr},
        {1019, true, Conn::kGate, "onCancelGame"},
        {1109, true, Conn::kGate, nullptr},
        {1401, true, Conn::kGame, "onPlayerConnToRes"},
        {1405, true, Conn::kGame, nullptr},
        {1410, true, Conn::kGate, "onRestoreRoom"},
        {1411, true, Conn::kGame, "onRestoreGameing"},
        {1903, true, Conn::kGate, "onListRankBoard"},
        {1907, true, Conn::kGate, nullptr},
        {0, false, Conn::kLocal, nullptr},
        {1008, false, Conn::kLocal, nullptr},
        {1108, false, Conn::kLocal, nullptr},
        {10001, false, Conn::kLocal, nullptr},
        {65535, false, Conn::kLocal, nullptr},
    };
    for (const auto& r : rows) {
        const cmd::Info* info = cmd::find(r.id);
        // Fatal, because the remaining checks make no sense for a row whose presence is already
        // wrong.
        ASSERT_EQ(info != nullptr, r.found) << r.id;
        // Asked before the skip below, so an unknown id must also come back as not listened to.
        EXPECT_EQ(cmd::listened(r.id), r.handler != nullptr) << r.id;
        if (!info) continue;
        EXPECT_EQ(info->id, r.id);
        EXPECT_EQ(info->conn, r.conn) << r.id;
        if (r.handler) {
            // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
            EXPECT_STREQ(info->handler, r.handler) << r.id;
        } else {
            EXPECT_EQ(info->handler, nullptr) << r.id;
        }
    }
}

// Pins the difference between a null body name and an empty one: kMailNotice has null for ask and
// "" for answer, while kSignIn has "" for ask. The result of find() is dereferenced directly, so
// these ids must be in the table.
TEST(Cmd, BodiesOfSomeRows) {
    EXPECT_STREQ(cmd::find(cmd::kSignIn)->ask, "");  // an empty frame
    EXPECT_STREQ(cmd::find(cmd::kSignIn)->answer, "Terminal.SignInRes");
    EXPECT_EQ(cmd::find(cmd::kMailNotice)->ask, nullptr);
    EXPECT_STREQ(cmd::find(cmd::kMailNotice)->answer, "");  // an empty push
    EXPECT_EQ(cmd::find(cmd::kThrowDice)->answer, nullptr);
    EXPECT_STREQ(cmd::find(cmd::kListRankBoard)->answer, "Terminal.ListRandBoard");
    EXPECT_STREQ(cmd::find(cmd::kBroadcastChat)->answer, "Terminal.BroadcaseWorldChat");
    EXPECT_TRUE(cmd::find(cmd::kRoundTurn)->local);
    EXPECT_FALSE(cmd::find(cmd::kEnterGame)->local);
}

// One question to acceptedFrom and the answer expected.
struct Sender {
    uint16_t id;
    cmd::Conn from;
    bool accepted;
};

TEST(Cmd, CommandsAreAcceptedOnlyFromTheirConnection) {
    using cmd::Conn;
    // 1410 and 1411 are neighbours with opposite answers: 1410 is accepted from kGate and 1411
    // from kGame. kLocal is accepted in each of its rows, even for 9999, which is refused from
    // kGate.
    const std::vector<Sender> cases = {
        {1001, Conn::kGate, true},   {1001, Conn::kGame, false}, {1001, Conn::kOther, false},
        {1001, Conn::kLocal, true},  {1404, Conn::kGame, true},  {1404, Conn::kGate, false},
        {1404, Conn::kOther, false}, {1404, Conn::kLocal, true}, {1410, Conn::kGate, true},
        {1410, Conn::kGame, false},  {1411, Conn::kGame, true},  {1411, Conn::kGate, false},
        {1901, Conn::kGame, false},  {101, Conn::kGate, false},  {101, Conn::kGame, false},
        {101, Conn::kLocal, true},   {9999, Conn::kGate, false}, {9999, Conn::kLocal, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmd::acceptedFrom(c.id, c.from), c.accepted)
            << c.id << " from " << cmd::connName(c.from);
}

// One command may feed more than one queue: kFastMatch posts to kQidWorld and kQidRoom but not to
// kQidGame.
TEST(Cmd, QueuesAHandlerFeeds) {
    EXPECT_TRUE(cmd::postsTo(cmd::kFastMatch, kQidWorld));
    EXPECT_TRUE(cmd::postsTo(cmd::kFastMatch, kQidRoom));
    EXPECT_FALSE(cmd::postsTo(cmd::kFastMatch, kQidGame));
    EXPECT_TRUE(cmd::postsTo(cmd::kRoomInvite, kQidShared));
    EXPECT_TRUE(cmd::postsTo(cmd::kLogin, kQidLaunch));
    EXPECT_TRUE(cmd::postsTo(cmd::kNewRole, kQidCreateRole));
    EXPECT_TRUE(cmd::postsTo(cmd::kCreateRoom, kQidCreateRoom));
    EXPECT_TRUE(cmd::postsTo(cmd::kEnterGame, kQidGame));
    // These two commands post to no queue, so the whole range of ids is walked; a queue added
    // before kQidCount is covered without a change here.
    for (int q = 0; q < kQidCount; ++q) {
        EXPECT_FALSE(cmd::postsTo(cmd::kLoadItemConfig, static_cast<SCENE_MSG_QID>(q)));
        EXPECT_FALSE(cmd::postsTo(cmd::kWorldChat, static_cast<SCENE_MSG_QID>(q)));
    }
    // The casts pass raw numbers. A lookup using -1 unchecked as an index or shift count would be
    // undefined behaviour, so a plain false is required for it.
    EXPECT_FALSE(cmd::postsTo(cmd::kLogin, static_cast<SCENE_MSG_QID>(7)));
    EXPECT_FALSE(cmd::postsTo(cmd::kLogin, static_cast<SCENE_MSG_QID>(-1)));
}

}  // namespace
