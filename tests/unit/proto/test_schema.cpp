// The schema as the runtime sees it: full type names and wire bytes written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common.pb.h"
#include "terminal.pb.h"

namespace {

// Builds the string from iterators, so a zero byte does not end it. Listing the bytes one by one
// also avoids hex escapes in a literal, where a following letter such as 'a' would be read as
// another hex digit.
std::string bytes(std::initializer_list<unsigned char> b) {
    return std::string(b.begin(), b.end());
}

// Every type the two packages declare, with the name the runtime reports (and the control logs).
TEST(Schema, EveryTypeReportsItsFullName) {
    // Each pair holds the name the runtime gives and the name written by hand. A nested message is
    // reported with a dot for each level, so HERO::MAGIC inside LoadItemConfig becomes
    // Terminal.LoadItemConfig.HERO.MAGIC. Since the classes are named in code, a removed or
    // renamed message stops the build rather than failing a row.
    const std::vector<std::pair<std::string, std::string>> names = {
        {Common::FriendNode().GetTypeName(), "Common.FriendNode"},
        {Common::GamePlayer().GetTypeName(), "Common.GamePlayer"},
        {Common::PbufPair().GetTypeName(), "Common.PbufPair"},
        {Common::PbufPairSI().GetTypeName(), "Common.PbufPairSI"},
        {Common::PbufPairStr().GetTypeName(), "Common.PbufPairStr"},
        {Common::RoleData().GetTypeName(), "Common.RoleData"},
        {Terminal::AgreeApplyFriendAsk().GetTypeName(), "Terminal.AgreeApplyFriendAsk"},
        {Terminal::AgreeApplyFriendRes().GetTypeName(), "Terminal.AgreeApplyFriendRes"},
        {Terminal::ApplyFriendAsk().GetTypeName(), "Terminal.ApplyFriendAsk"},
        {Terminal::AutoMatchOK().GetTypeName(), "Terminal.AutoMatchOK"},
        {Terminal::BeginGameAsk().GetTypeName(), "Terminal.BeginGameAsk"},
        {Terminal::BeginGameRes().GetTypeName(), "Terminal.BeginGameRes"},
        {Terminal::BroadcaseWorldChat().GetTypeName(), "Terminal.BroadcaseWorldChat"},
        {Terminal::BuildHouseAsk().GetTypeName(), "Terminal.BuildHouseAsk"},
        {Terminal::BuyMallItemAsk().GetTypeName(), "Terminal.BuyMallItemAsk"},
        {Terminal::BuyMallItemRes().GetTypeName(), "Terminal.BuyMallItemRes"},
        {Terminal::BuyPropCardAsk().GetTypeName(), "Terminal.BuyPropCardAsk"},
        {Terminal::BuyPropCardRes().GetTypeName(), "Terminal.BuyPropCardRes"},
        {Terminal::ChangeTeamAsk().GetTypeName(), "Terminal.ChangeTeamAsk"},
        {Terminal::ChangeTeamRes().GetTypeName(), "Terminal.ChangeTeamRes"},
        {Terminal::CreateRoomAsk().GetTypeName(), "Terminal.CreateRoomAsk"},
        {Terminal::CreateRoomRes().GetTypeName(), "Terminal.CreateRoomRes"},
        {Terminal::DeleteFriendAsk().GetTypeName(), "Terminal.DeleteFriendAsk"},
        {Terminal::DeleteFriendRes().GetTypeName(), "Terminal.DeleteFriendRes"},
        {Terminal::EnterGame().GetTypeName(), "Terminal.EnterGame"},
        {Terminal::ExtractMailItemAsk().GetTypeName(), "Terminal.ExtractMailItemAsk"},
        {Terminal::ExtractMailItemRes().GetTypeName(), "Terminal.ExtractMailItemRes"},
        {Terminal::FastMatchAsk().GetTypeName(), "Terminal.FastMatchAsk"},
        {Terminal::FastMatchRes().GetTypeName(), "Terminal.FastMatchRes"},
        {Terminal::FriendApplicationNode().GetTypeName(), "Terminal.FriendApplicationNode"},
        {Terminal::GameEvent().GetTypeName(), "Terminal.GameEvent"},
        {Terminal::GameMap().GetTypeName(), "Terminal.GameMap"},
        {Terminal::GameMap::HouseGrid().GetTypeName(), "Terminal.GameMap.HouseGrid"},
        {Terminal::GameMap::RoadGrid().GetTypeName(), "Terminal.GameMap.RoadGrid"},
        {Terminal::GameMap::Street().GetTypeName(), "Terminal.GameMap.Street"},
        {Terminal::GamePayNode().GetTypeName(), "Terminal.GamePayNode"},
        {Terminal::JoinRoomAsk().GetTypeName(), "Terminal.JoinRoomAsk"},
        {Terminal::JoinRoomRes().GetTypeName(), "Terminal.JoinRoomRes"},
        {Terminal::JoinRoomRes::RoomData().GetTypeName(), "Terminal.JoinRoomRes.RoomData"},
        {Terminal::JoinRoomRes::RoomRole().GetTypeName(), "Terminal.JoinRoomRes.RoomRole"},
        {Terminal::ListMailAsk().GetTypeName(), "Terminal.ListMailAsk"},
        {Terminal::ListMailRes().GetTypeName(), "Terminal.ListMailRes"},
        {Terminal::ListMallItem().GetTypeName(), "Terminal.ListMallItem"},
        {Terminal::ListRandBoard().GetTypeName(), "Terminal.ListRandBoard"},
        {Terminal::ListRandBoard::ITEM().GetTypeName(), "Terminal.ListRandBoard.ITEM"},
        {Terminal::LoadItemConfig().GetTypeName(), "Terminal.LoadItemConfig"},
        {Terminal::LoadItemConfig::HERO().GetTypeName(), "Terminal.LoadItemConfig.HERO"},
        {Terminal::LoadItemConfig::HERO::MAGIC().GetTypeName(),
         "Terminal.LoadItemConfig.HERO.MAGIC"},
        {Terminal::LoadItemConfig::ITEM().GetTypeName(), "Terminal.LoadItemConfig.ITEM"},
        {Terminal::LoadItemConfig::RECHARGE().GetTypeName(), "Terminal.LoadItemConfig.RECHARGE"},
        {Terminal::LoginAsk().GetTypeName(), "Terminal.LoginAsk"},
        {Terminal::LoginRes().GetTypeName(), "Terminal.LoginRes"},
        {Terminal::MailNode().GetTypeName(), "Terminal.MailNode"},
        {Terminal::MallNode().GetTypeName(), "Terminal.MallNode"},
        {Terminal::NewRoleAsk().GetTypeName(), "Terminal.NewRoleAsk"},
        {Terminal::NewRoleRes().GetTypeName(), "Terminal.NewRoleRes"},
        {Terminal::OccurGameEvent().GetTypeName(), "Terminal.OccurGameEvent"},
        {Terminal::PlayerConnectAsk().GetTypeName(), "Terminal.PlayerConnectAsk"},
        {Terminal::PlayerConnectRes().GetTypeName(), "Terminal.PlayerConnectRes"},
        {Terminal::QueryRoleAsk().GetTypeName(), "Terminal.QueryRoleAsk"},
        {Terminal::QueryRoleRes().GetTypeName(), "Terminal.QueryRoleRes"},
        {Terminal::QuitRoomAsk().GetTypeName(), "Terminal.QuitRoomAsk"},
        {Terminal::QuitRoomRes().GetTypeName(), "Terminal.QuitRoomRes"},
        {Terminal::ReadFriendMsg().GetTypeName(), "Terminal.ReadFriendMsg"},
        {Terminal::ReadMail().GetTypeName(), "Terminal.ReadMail"},
        {Terminal::RecvFriendMsg().GetTypeName(), "Terminal.RecvFriendMsg"},
        {Terminal::RefreshCardStoreAsk().GetTypeName(), "Terminal.RefreshCardStoreAsk"},
        {Terminal::RefreshCardStoreRes().GetTypeName(), "Terminal.RefreshCardStoreRes"},
        {Terminal::RestoreFighting().GetTypeName(), "Terminal.RestoreFighting"},
        {Terminal::RestoreFighting::House().GetTypeName(), "Terminal.RestoreFighting.House"},
        {Terminal::RestoreFighting::NPC().GetTypeName(), "Terminal.RestoreFighting.NPC"},
        {Terminal::RestoreFighting::Seat().GetTypeName(), "Terminal.RestoreFighting.Seat"},
        {Terminal::RestoreGameRoom().GetTypeName(), "Terminal.RestoreGameRoom"},
        {Terminal::RestoreGameRoom::Room().GetTypeName(), "Terminal.RestoreGameRoom.Room"},
        {Terminal::RestoreGameRoom::Seat().GetTypeName(), "Terminal.RestoreGameRoom.Seat"},
        {Terminal::RoomChatAsk().GetTypeName(), "Terminal.RoomChatAsk"},
        {Terminal::RoomChatRes().GetTypeName(), "Terminal.RoomChatRes"},
        {Terminal::RoomInviteAsk().GetTypeName(), "Terminal.RoomInviteAsk"},
        {Terminal::RoomInviteRes().GetTypeName(), "Terminal.RoomInviteRes"},
        {Terminal::RoomReadyAsk().GetTypeName(), "Terminal.RoomReadyAsk"},
        {Terminal::RoomReadyRes().GetTypeName(), "Terminal.RoomReadyRes"},
        {Terminal::RoundTurn().GetTypeName(), "Terminal.RoundTurn"},
        {Terminal::RoundTurn::DiceMotion().GetTypeName(), "Terminal.RoundTurn.DiceMotion"},
        {Terminal::RoundTurn::INIT_SEAT().GetTypeName(), "Terminal.RoundTurn.INIT_SEAT"},
        {Terminal::SearchFriendAsk().GetTypeName(), "Terminal.SearchFriendAsk"},
        {Terminal::SearchFriendRes().GetTypeName(), "Terminal.SearchFriendRes"},
        {Terminal::SendFriendMsg().GetTypeName(), "Terminal.SendFriendMsg"},
        {Terminal::SignInRes().GetTypeName(), "Terminal.SignInRes"},
        {Terminal::ThrowDiceAsk().GetTypeName(), "Terminal.ThrowDiceAsk"},
        {Terminal::TipApplyFriend().GetTypeName(), "Terminal.TipApplyFriend"},
        {Terminal::TipOnlineFriend().GetTypeName(), "Terminal.TipOnlineFriend"},
        {Terminal::UpdateBaseData().GetTypeName(), "Terminal.UpdateBaseData"},
        {Terminal::UpdateTodayRichest().GetTypeName(), "Terminal.UpdateTodayRichest"},
        {Terminal::UploadFeedback().GetTypeName(), "Terminal.UploadFeedback"},
        {Terminal::UseItemAsk().GetTypeName(), "Terminal.UseItemAsk"},
        {Terminal::UseItemRes().GetTypeName(), "Terminal.UseItemRes"},
        {Terminal::UsePropCardAsk().GetTypeName(), "Terminal.UsePropCardAsk"},
        {Terminal::WorldChat().GetTypeName(), "Terminal.WorldChat"},
    };
    // Guards the list against a lost row. A message added to the schema is not noticed by this
    // count, so it needs a new row here and a higher number.
    EXPECT_EQ(names.size(), 98u);
    for (const auto& [reported, expected] : names)
        EXPECT_EQ(reported, expected);
}

// Only fields that have been set are written, so a fresh message takes no bytes on the wire. That
// makes a zero-length body a valid message and not an error, which the next test reads back.
TEST(Schema, MessagesWithNothingSetSerializeToZeroBytes) {
    EXPECT_EQ(Terminal::QuitRoomAsk().SerializeAsString(), "");
    EXPECT_EQ(Terminal::ChangeTeamAsk().SerializeAsString(), "");
    EXPECT_EQ(Terminal::RoomReadyAsk().SerializeAsString(), "");
    EXPECT_EQ(Terminal::BeginGameAsk().SerializeAsString(), "");
    EXPECT_EQ(Common::RoleData().SerializeAsString(), "");
    // The -1 default of to_seat is not written while unset.
    EXPECT_EQ(Terminal::GameEvent().SerializeAsString(), "");
}

TEST(Schema, EmptyBodyParsesAsDefaults) {
    Terminal::GameEvent ev;
    // Succeeds because no field in the message is required; protobuf refuses to parse a message
    // whose required field is missing.
    ASSERT_TRUE(ev.ParseFromString(""));
    // An unset to_seat reads as -1, just like one that was set to -1, so only has_to_seat tells
    // the two apart.
    EXPECT_FALSE(ev.has_to_seat());
    EXPECT_EQ(ev.to_seat(), -1);
    EXPECT_EQ(ev.seat(), 0);
    EXPECT_EQ(ev.event(), 0);

    Common::RoleData role;
    ASSERT_TRUE(role.ParseFromString(""));
    EXPECT_EQ(role.roleid(), 0u);
    EXPECT_EQ(role.nickname(), "");
    EXPECT_FALSE(role.has_sign_in());
}

// One encoding check: a label for the failure message, the bytes the runtime wrote and the bytes
// worked out by hand.
struct Case {
    const char* what;
    std::string encoded;
    std::string expected;
};

// A key is the field number times 8 plus the wire type, 0 for varints and 2 for length-delimited
// data. A varint carries seven bits a byte, lowest group first, with the top bit set on all bytes
// but the last. Zig-zag maps a signed n to 2n from zero up and to -2n - 1 below zero, so small
// negative numbers stay short.
TEST(Schema, EncodingsMatchHandWrittenBytes) {
    Common::PbufPair pair;
    pair.set_first(-1);
    pair.set_second(-2);

    // Field 6 as a varint: 6 * 8 = 48 = 0x30. Setting a field to its default still writes it,
    // because presence counts and not the value.
    Terminal::GameEvent toSeat;
    toSeat.set_to_seat(-1);

    // Unpacked means the two-byte key is repeated in front of each of the three values: 6 key
    // bytes and 4 value bytes, 10 in all.
    Common::RoleData heros;
    heros.add_heros(1);
    heros.add_heros(-1);
    heros.add_heros(150);

    // 300 does not fit seven bits: 300 = 44 + 2 * 128, so it goes out as 0xac (44 with the top
    // bit) and 0x02. The online flag follows as field 2.
    Terminal::TipOnlineFriend online;
    online.add_roleids(7);
    online.add_roleids(300);
    online.set_online(true);

    Terminal::LoginAsk login;
    login.set_session("ab");
    login.set_reconn(true);

    Terminal::LoginRes loginRes;
    // mutable_role creates the nested message on first use. It is written like a string: key 0x0a,
    // length 2, then its own bytes 08 05, where 5 is not doubled because roleid is unsigned.
    loginRes.mutable_role()->set_roleid(5);

    // The keys are 7 * 8 = 56 = 0x38 for s and 8 * 8 + 2 = 66 = 0x42 for dtime. The 2 in s becomes
    // 4 by zig-zag.
    Terminal::MailNode mail;
    mail.set_s(2);
    mail.set_dtime("x");

    Terminal::GameMap::HouseGrid grid;
    grid.set_street(3);
    grid.set_valid(true);

    // Field 26: 26 * 8 = 208 no longer fits seven bits, so the key takes two bytes, 0xd0 0x01, as
    // it does from field 16 on. The value 102 becomes 204 by zig-zag, 0xcc 0x01.
    Common::RoleData channel;
    channel.set_channel(102);

    // 9000 = 40 + 70 * 128 gives 0xa8 0x46. With zig-zag it would be 18000 and other bytes, so a
    // change of the field to sint32 would show here.
    Terminal::BeginGameRes begin;
    begin.set_gport(9000);

    // The comparison is byte for byte. It relies on the C++ runtime writing fields in the order of
    // their numbers, which the wire format itself does not demand of a peer.
    const std::vector<Case> cases = {
        // zig-zag: -1 -> 1, -2 -> 3
        {"sint32 -1 and -2", pair.SerializeAsString(), bytes({0x08, 0x01, 0x10, 0x03})},
        {"to_seat -1 when set", toSeat.SerializeAsString(), bytes({0x30, 0x01})},
        // field 21 -> key 168 (a8 01), one key per element; 1 -> 2, -1 -> 1, 150 -> 300 (ac 02)
        {"unpacked repeated sint32", heros.SerializeAsString(),
         bytes({0xa8, 0x01, 0x02, 0xa8, 0x01, 0x01, 0xa8, 0x01, 0xac, 0x02})},
        {"unpacked repeated uint32", online.SerializeAsString(),
         bytes({0x08, 0x07, 0x08, 0xac, 0x02, 0x10, 0x01})},
        {"string and bool", login.SerializeAsString(), bytes({0x0a, 0x02, 'a', 'b', 0x10, 0x01})},
        {"nested message", loginRes.SerializeAsString(), bytes({0x0a, 0x02, 0x08, 0x05})},
        // numbers after a gap keep their own keys: s = 7, dtime = 8
        {"mail after the unused number", mail.SerializeAsString(),
         bytes({0x38, 0x04, 0x42, 0x01, 'x'})},
        {"house grid 9 and 10", grid.SerializeAsString(), bytes({0x48, 0x06, 0x50, 0x01})},
        {"two-byte key", channel.SerializeAsString(), bytes({0xd0, 0x01, 0xcc, 0x01})},
        {"uint32 is not zig-zag", begin.SerializeAsString(), bytes({0x18, 0xa8, 0x46})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.what;
}

TEST(Schema, ParsesHandWrittenBytes) {
    // roleid 42; heros 1, -1 unpacked; bag_items (22, length 5) {901 -> zig-zag 1802, 2 -> 4}
    Common::RoleData role;
    // In the nested pair 0x8a 0x0e is 10 + 14 * 128 = 1802, which zig-zag decoding halves to 901.
    // The length byte 5 counts 08 8a 0e 10 04.
    ASSERT_TRUE(role.ParseFromString(bytes({0x08, 0x2a, 0xa8, 0x01, 0x02, 0xa8, 0x01, 0x01, 0xb2,
                                            0x01, 0x05, 0x08, 0x8a, 0x0e, 0x10, 0x04})));
    EXPECT_EQ(role.roleid(), 42u);
    // Sizes are checked with ASSERT, since indexing past the end of a repeated field is not
    // allowed.
    ASSERT_EQ(role.heros_size(), 2);
    EXPECT_EQ(role.heros(0), 1);
    EXPECT_EQ(role.heros(1), -1);
    ASSERT_EQ(role.bag_items_size(), 1);
    EXPECT_EQ(role.bag_items(0).first(), 901);
    EXPECT_EQ(role.bag_items(0).second(), 2);
}

TEST(Schema, PackedRepeatedFromAPeerIsStillRead) {
    // A peer that packs repeated scalars (one length-delimited key) is understood as well.
    Terminal::TipOnlineFriend online;
    // Key 0x0a is field 1 again, now with wire type 2: three bytes follow, 07 for 7 and ac 02 for
    // 300. The generated parser takes both forms, whichever one the schema makes it write.
    ASSERT_TRUE(online.ParseFromString(bytes({0x0a, 0x03, 0x07, 0xac, 0x02})));
    ASSERT_EQ(online.roleids_size(), 2);
    EXPECT_EQ(online.roleids(0), 7u);
    EXPECT_EQ(online.roleids(1), 300u);
}

TEST(Schema, UnknownFieldsAreKeptButNotRead) {
    // field 9 (varint 5) is not part of LoginAsk
    const std::string wire = bytes({0x0a, 0x01, 's', 0x48, 0x05});
    Terminal::LoginAsk ask;
    ASSERT_TRUE(ask.ParseFromString(wire));
    EXPECT_EQ(ask.session(), "s");
    EXPECT_FALSE(ask.reconn());
    EXPECT_EQ(ask.SerializeAsString(), wire);
}

TEST(Schema, TruncatedBodyFailsToParse) {
    Terminal::LoginAsk ask;
    // The length says five bytes but one follows.
    EXPECT_FALSE(ask.ParseFromString(bytes({0x0a, 0x05, 'a'})));
    Terminal::RoundTurn turn;
    // A key of wire type 2 with no length after it fails whatever field 1 of RoundTurn is.
    EXPECT_FALSE(turn.ParseFromString(bytes({0x0a})));
}

}  // namespace
