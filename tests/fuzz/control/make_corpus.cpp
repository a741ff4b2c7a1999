// Writes the seed corpus of fuzz_control_handlers into the directory given (the files in
// corpus/ were made by it): make_control_corpus tests/fuzz/control/corpus
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "common.pb.h"
#include "terminal.pb.h"

namespace {

// Set by main before the first put, which joins it to the seed's name with a slash. The directory
// has to exist beforehand.
std::string g_dir;

// sel: bit 7 from the gate link, bits 1-6 the current scene, bit 0 use the result code.
bool put(const char* name, uint16_t cmd, uint8_t sel, uint8_t err, const std::string& body) {
    std::string s;
    // High byte first, as the target rebuilds the id with data[0] << 8 | data[1]: 1902 is 0x076e
    // and goes out as 07 then 6e. Native byte order would select another command.
    s.push_back(static_cast<char>(cmd >> 8));
    s.push_back(static_cast<char>(cmd & 0xff));
    s.push_back(static_cast<char>(sel));
    // Written even when it is unused, since the target takes the body from the fifth byte on. It
    // counts as the result code only if bit 0 of sel is set.
    s.push_back(static_cast<char>(err));
    s += body;
    std::ofstream out(g_dir + "/" + name, std::ios::binary);
    out << s;
    return static_cast<bool>(out);
}

// The shift leaves bit 0 free for the result-code flag, and a q below 64 stays clear of bit 7. For
// example scene(3) is 6, and 0x80 | scene(3) | 1 is 0x87.
uint8_t scene(int q) {
    return static_cast<uint8_t>(q << 1);
}

// Builds a role in which the bag, the friend list and the friend's messages each have entries, so
// code looping over them has something to visit. The pointers from the add calls belong to d and
// are not freed here.
Common::RoleData role(uint32_t id) {
    Common::RoleData d;
    d.set_roleid(id);
    d.set_nickname("Ada");
    d.set_sex(1);
    d.set_level(4);
    d.set_exp(30);
    d.set_lev_exp(100);
    d.set_coins(500);
    d.set_tickets(20);
    d.set_wealth(9000);
    d.set_on_hero(101);
    d.set_on_dice(201);
    d.set_on_domain(301);
    d.set_rank(7);
    d.add_heros(101);
    d.add_heros(102);
    auto* b = d.add_bag_items();
    b->set_first(901);
    b->set_second(3);
    b = d.add_bag_items();
    b->set_first(201);
    b->set_second(1);
    auto* f = d.add_friends();
    f->set_roleid(8);
    f->set_nickname("Bo");
    f->set_online(true);
    auto* line = f->add_msgs();
    line->set_first("12:00");
    line->set_second("hi");
    // The day is text here, while sign_in below takes it as one integer.
    d.mutable_day_wealth()->set_first("2026-12-23");
    d.mutable_day_wealth()->set_second(9000);
    d.mutable_sign_in()->set_first(20261222);
    d.mutable_sign_in()->set_second(3);
    d.set_avatar("http://127.0.0.1/a.png");
    return d;
}

}  // namespace

// Every seed is tried even after a failure, because &= still evaluates its right side. The exit
// code is 2 for wrong usage, 1 if some write failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    g_dir = argv[1];
    bool ok = true;

    Terminal::LoginRes login;
    *login.mutable_role() = role(42);
    ok &= put("login-role", 1001, 0x80 | scene(1), 0, login.SerializeAsString());
    Terminal::LoginRes login0;
    *login0.mutable_role() = role(0);
    // The result code is 0 as in the seed before; only the role id in the body differs.
    ok &= put("login-no-role", 1001, 0x80 | scene(1), 0, login0.SerializeAsString());
    // Bit 0 of sel makes the 7 count, so the handler gets an error together with a complete body.
    ok &= put("login-error", 1001, 0x80 | scene(1) | 1, 7, login.SerializeAsString());

    Terminal::NewRoleRes created;
    *created.mutable_role() = role(61);
    // Without bit 7 the target sets conn to 0, as for a message pushed locally.
    ok &= put("new-role", 1002, scene(2), 0, created.SerializeAsString());

    Terminal::SignInRes signIn;
    signIn.set_stamp(20261223);
    signIn.set_stimes(4);
    signIn.set_add_coins(300);
    ok &= put("sign-in", 1003, 0x80 | scene(3), 0, signIn.SerializeAsString());

    Terminal::QueryRoleRes query;
    *query.mutable_role() = role(77);
    ok &= put("query-role-lobby", 1902, scene(3), 0, query.SerializeAsString());
    // Same body as the line above; only the scene bits change, so the two seeds differ in sel
    // alone (6 and 12).
    ok &= put("query-role-game", 1902, scene(6), 0, query.SerializeAsString());

    Terminal::LoadItemConfig cfg;
    auto* item = cfg.add_items();
    item->set_id(201);
    item->set_name("dice");
    item->set_luckv(3);
    item->set_cashpct(2);
    item->add_cards(1);
    item->add_cards(2);
    // This hero has only an id, so a reader meets unset fields beside the filled item above.
    cfg.add_heros()->set_id(101);
    auto* offer = cfg.add_recharges();
    offer->set_id(1);
    offer->set_tickets(60);
    offer->set_price(6);
    ok &= put("item-config", 1901, 0x80, 0, cfg.SerializeAsString());

    Terminal::UpdateBaseData base;
    base.set_level(9);
    base.set_exp(1);
    base.set_coins(1000);
    base.set_tickets(5);
    base.set_wealth(12000);
    base.mutable_day_wealth()->set_first("2026-12-23");
    base.mutable_day_wealth()->set_second(12000);
    ok &= put("base-data-level-up", 1905, scene(3), 0, base.SerializeAsString());
    // Zero bytes are the protobuf encoding of a message with no field set, so this differs from a
    // body that is cut short.
    ok &= put("base-data-empty", 1905, scene(3), 0, "");

    Terminal::BroadcaseWorldChat line;
    // Above 2147483647, so an id squeezed into a signed 32-bit integer would turn negative. The
    // friend application below uses such an id too.
    line.set_roleid(3000000001u);
    line.set_nickname("Bo");
    line.set_sex(2);
    line.set_content("hello, world");
    ok &= put("world-chat", 1005, 0x80 | scene(3), 0, line.SerializeAsString());
    // The message is reused, so the horn seed keeps the same sender and text and adds just this
    // flag.
    line.set_ishorn(true);
    ok &= put("world-chat-horn", 1005, 0x80 | scene(5), 0, line.SerializeAsString());
    ok &= put("world-chat-refused", 1005, 0x80 | scene(3) | 1, 0x72, "");

    Terminal::ListMallItem mall;
    auto* node = mall.add_items();
    node->set_itemid(102);
    node->set_tickets(80);
    // The pointer moves on to a second entry. The first has a price in tickets alone, this one in
    // both coins and tickets.
    node = mall.add_items();
    node->set_itemid(202);
    node->set_coins(800);
    node->set_tickets(10);
    ok &= put("mall-list", 1301, 0x80 | scene(3), 0, mall.SerializeAsString());
    Terminal::BuyMallItemRes bought;
    bought.set_itemid(150);
    bought.set_cur_coins(200);
    bought.set_cur_tickets(3);
    ok &= put("mall-buy", 1302, 0x80 | scene(3), 0, bought.SerializeAsString());
    ok &= put("mall-buy-refused", 1302, 0x80 | scene(3) | 1, 0xa2, bought.SerializeAsString());
    Terminal::UseItemRes used;
    used.set_itemid(202);
    ok &= put("use-die", 1904, 0x80 | scene(3), 0, used.SerializeAsString());
    // Overwrites the id of the same message. The earlier seed was serialized before param was set,
    // so it carries none.
    used.set_itemid(902);
    used.set_param("Rowan");
    ok &= put("use-rename", 1904, 0x80 | scene(3), 0, used.SerializeAsString());

    Terminal::TipApplyFriend apps;
    auto* app = apps.add_items();
    app->set_roleid(3000000002u);
    app->set_sex(1);
    app->set_nickname("Cy");
    app->set_dtime("2026-12-26 05:10");
    ok &= put("friend-applications", 1104, 0x80 | scene(3), 0, apps.SerializeAsString());
    Terminal::AgreeApplyFriendRes agreed;
    // The first mutable_node call creates the nested message and the later ones return the same
    // object, so all three fields land in one node.
    agreed.mutable_node()->set_roleid(9);
    agreed.mutable_node()->set_nickname("Di");
    agreed.mutable_node()->set_online(true);
    ok &= put("friend-agreed", 1102, 0x80 | scene(3), 0, agreed.SerializeAsString());
    Terminal::DeleteFriendRes deleted;
    deleted.set_roleid(8);
    ok &= put("friend-deleted", 1103, 0x80 | scene(3), 0, deleted.SerializeAsString());
    ok &= put("friend-delete-refused", 1103, 0x80 | scene(3) | 1, 0x59, "");
    Terminal::TipOnlineFriend online;
    online.add_roleids(8);
    online.add_roleids(9);
    // One flag covers both ids added above, so this seed reports two friends going offline
    // together.
    online.set_online(false);
    ok &= put("friend-online", 1105, 0x80 | scene(3), 0, online.SerializeAsString());
    Terminal::RecvFriendMsg fline;
    fline.set_friend_id(8);
    fline.set_roleid(42);
    fline.set_msg("see you");
    fline.set_dtime("12-26 05:30");
    ok &= put("friend-line", 1107, 0x80 | scene(3), 0, fline.SerializeAsString());
    ok &= put("mail-notice", 1201, 0x80 | scene(3), 0, "");
    Terminal::ListMailRes mails;
    auto* mail = mails.add_mails();
    mail->set_id(1);
    mail->set_name("Welcome");
    mail->set_s(0);
    // Points into mails, which must stay alive until the gift is copied into the extract answer
    // further down.
    auto* gift = mail->add_items();
    gift->set_first(801);
    gift->set_second(500);
    ok &= put("mail-list", 1202, 0x80 | scene(3), 0, mails.SerializeAsString());
    Terminal::ReadMail read;
    read.set_mailid(1);
    ok &= put("mail-read", 1203, 0x80 | scene(3), 0, read.SerializeAsString());
    Terminal::ExtractMailItemRes taken;
    taken.set_mailid(1);
    *taken.add_items() = *gift;
    ok &= put("mail-extract", 1204, 0x80 | scene(3), 0, taken.SerializeAsString());
    ok &= put("mail-extract-refused", 1204, 0x80 | scene(3) | 1, 0x8b, taken.SerializeAsString());

    // The second byte announces nine bytes for the first field, but only the five of "short"
    // follow. The explicit 7 is the whole length: two bytes plus five.
    ok &= put("truncated", 1001, 0, 0, std::string("\x0a\x09short", 7));
    // The low three bits of a protobuf tag are its wire type; 0x0f gives 7, which the format does
    // not define.
    ok &= put("bad-wire-type", 1902, scene(3), 0, std::string("\x0f", 1));
    return ok ? 0 : 1;
}
