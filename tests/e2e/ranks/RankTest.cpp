/*
 * Tests a running server's rank boards, daily sign-in, feedback log, renaming and change of
 * account over client connections. Each fixture starts the server in its setup; a test then enters
 * roles through TestClient, sends a command and checks the answer that comes back under the same
 * command. What messages alone would not bring about or show, such as a game ended at once, a
 * later day or a ticket credit, is done inside the server by runSync, whose lambda fills locals
 * that the test reads straight afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/CGameHost.h"
#include "gate/CGate.h"
#include "json/Json.h"
#include "support/ServerFixture.h"

namespace {

using Board = Terminal::ListRandBoard;

// The rows of board `t`, best first, as (role id, value).
std::vector<std::pair<uint32_t, int>> rowsOf(const Board& b, int t) {
    std::vector<std::pair<uint32_t, int>> out;
    for (const Board::ITEM& i : b.items())
        if (i.t() == t) out.emplace_back(i.roleid(), i.v());
    return out;
}

// Place counts from 0 within one board, so a smaller number is better, and -1 means the role is
// not listed. With rows (7, 500) and (9, 300), role 9 gets 1.
int placeOf(const Board& b, int t, uint32_t roleid) {
    const auto rows = rowsOf(b, t);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == roleid) return static_cast<int>(i);
    return -1;
}

class RankBoard : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }

    Board ask(TestClient& c) {
        c.sendEmpty(cmd::kListRankBoard);
        auto res = c.expect(cmd::kListRankBoard);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Without an answer the board comes back empty, and placeOf then gives -1
        // for every role.
        EXPECT_TRUE(res);
        return res ? TestClient::parse<Board>(*res) : Board();
    }

    // Plays a test game of `roles` (bots in the empty seats) that `winner`'s side wins at once.
    void playAndWin(TestClient& gate, uint32_t me, uint16_t side) {
        uint32_t room = 0;
        server->runSync([&] { room = server->gate().startTestGame({me}, 2, 1, "map1"); });
        ASSERT_NE(room, 0u);
        // The start is announced on the gate connection, and its message carries the session that
        // the second connection, to the game port, needs to join.
        auto begun = gate.expect(cmd::kBeginGame);
        ASSERT_TRUE(begun);
        TestClient game;
        ASSERT_TRUE(joinGame(game, server->gamePort(), room, sessionOf(*begun)));
        ASSERT_TRUE(game.expect(cmd::kEnterGame));
        bool ended = false;
        // Ended only after the player's entry was answered, so the game finishes with that seat
        // joined.
        server->runSync([&] { ended = server->games().endNow(room, side); });
        ASSERT_TRUE(ended);
        // Settlement reaches the gate as new base data.
        ASSERT_TRUE(gate.expect(cmd::kUpdateBaseData));
    }
};

TEST_F(RankBoard, BoardsListPeopleOnlyBestFirstGroupedByBoard) {
    TestClient a, b;
    const uint32_t ra = enter(a, "Alder");
    const uint32_t rb = enter(b, "Birch");
    ASSERT_NE(ra, 0u);
    ASSERT_NE(rb, 0u);
    const Board board = ask(a);
    int lastT = 0;
    for (const Board::ITEM& i : board.items()) {
        // With lastT starting at 0, types 1, 1, 2, 3 pass, while 1, 2, 1 fails at the last row.
        EXPECT_GE(i.t(), lastT) << "boards come grouped by type";
        lastT = i.t();
        EXPECT_FALSE(i.nickname().empty());
    }
    for (int t = 1; t <= 3; ++t) {
        const auto rows = rowsOf(board, t);
        EXPECT_LE(rows.size(), 20u);
        // The strict comparison lets equal values stand side by side: 50, 30, 30 counts as sorted,
        // 30, 50 does not.
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                                   [](auto& x, auto& y) { return x.second > y.second; }))
            << "board " << t;
        EXPECT_GE(placeOf(board, t, ra), 0);
        EXPECT_GE(placeOf(board, t, rb), 0);
    }
    // Computer players fill games but are not ranked.
    std::vector<tolvsrv::RoleRecord> bots;
    // Records are copied out inside the server call, so the loops below work on the test's own
    // data.
    server->runSync([&] {
        for (auto& r : server->context().store.allRoles())
            if (r.bot) bots.push_back(r);
    });
    for (const auto& bot : bots)
        for (int t = 1; t <= 3; ++t)
            EXPECT_EQ(placeOf(board, t, bot.roleid), -1) << bot.nickname;
}

TEST_F(RankBoard, AWinnersWealthMovesItUpTheBoard) {
    TestClient a, b;
    const uint32_t ra = enter(a, "Cedar");
    const uint32_t rb = enter(b, "Dogwood");
    ASSERT_NE(ra, 0u);
    ASSERT_NE(rb, 0u);
    const Board before = ask(b);
    // Equal wealth: the lower id comes first, so the later role is behind.
    ASSERT_GT(placeOf(before, 2, rb), placeOf(before, 2, ra));

    // Returns after the base-data message has come, so the board asked for next is read after the
    // settlement.
    playAndWin(b, rb, 0);  // b sits at seat 0, side 0 wins

    const Board after = ask(a);
    EXPECT_LT(placeOf(after, 2, rb), placeOf(after, 2, ra)) << "summary board";
    EXPECT_LT(placeOf(after, 1, rb), placeOf(after, 1, ra)) << "week board";
    const auto rows = rowsOf(after, 2);
    // Places alone could change through the order of ties; the strictly greater value shows that
    // wealth moved the winner up.
    EXPECT_GT(rows[placeOf(after, 2, rb)].second, rows[placeOf(after, 2, ra)].second);
}

class SignIn : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
};

TEST_F(SignIn, OncePerDayAndTheNextDayGivesTheNextReward) {
    TestClient c;
    ASSERT_NE(enter(c, "Elmwood"), 0u);
    const std::vector<int> rewards = config.signins;
    // Both rewards[0] and rewards[1] are read below, so a shorter list must stop the test here.
    ASSERT_GE(rewards.size(), 2u);

    c.sendEmpty(cmd::kSignIn);
    auto first = c.expect(cmd::kSignIn);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->err, err::kOk);
    const auto day1 = TestClient::parse<Terminal::SignInRes>(*first);
    EXPECT_EQ(day1.stimes(), 1);
    EXPECT_EQ(day1.add_coins(), rewards[0]);

    // A refusal is an answer too: it comes under the same command, with the error code set.
    c.sendEmpty(cmd::kSignIn);
    auto again = c.expect(cmd::kSignIn);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, err::kSignedToday);

    // Offsets add up, in seconds: one day here and two more below put the sign-ins on days 0, 1
    // and 3, which leaves day 2 as the missed one.
    server->runSync([&] { server->context().clockOffset += 86400; });
    c.sendEmpty(cmd::kSignIn);
    auto next = c.expect(cmd::kSignIn);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->err, err::kOk);
    const auto day2 = TestClient::parse<Terminal::SignInRes>(*next);
    EXPECT_EQ(day2.stimes(), 2);
    EXPECT_EQ(day2.add_coins(), rewards[1]);

    // A day missed starts the cycle again.
    server->runSync([&] { server->context().clockOffset += 2 * 86400; });
    c.sendEmpty(cmd::kSignIn);
    auto broken = c.expect(cmd::kSignIn);
    ASSERT_TRUE(broken);
    EXPECT_EQ(TestClient::parse<Terminal::SignInRes>(*broken).stimes(), 1);
}

}  // namespace

namespace {

// Each test starts without a stored feedback file, because lines left by an earlier run would
// upset the exact count below. Removing a file that does not exist just fails, and the result is
// ignored.
class Feedback : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        // The data folder outlives a run.
        std::remove((config.dataDir + "/feedback.jsonl").c_str());
    }
};

TEST_F(Feedback, EachOneIsStoredAsOneJsonLineWithItsKind) {
    TestClient c;
    const uint32_t me = enter(c, "Willow");
    ASSERT_NE(me, 0u);
    struct Case {
        int ftype;
        std::string content;
        int stored;
    } cases[] = {{1, "dice stuck", 1}, {2, "more maps", 2}, {7, "line one\nline \"two\"", 2}};
    // Kinds 1 and 2 are stored as sent, while 7 is stored as 2. The third text holds a line break
    // and quotes, which must be escaped for its record to stay on one line.
    for (const Case& k : cases) {
        Terminal::UploadFeedback ask;
        ask.set_ftype(k.ftype);
        ask.set_content(k.content);
        c.send(cmd::kUploadFeedback, ask);
    }
    // Not UTF-8: dropped with a log line, nothing stored.
    Terminal::UploadFeedback bad;
    // The kind is one accepted above, so only the content can be the reason for dropping this one.
    bad.set_ftype(1);
    bad.set_content(std::string("\xff\xfe", 2));
    c.send(cmd::kUploadFeedback, bad);
    // An ask that is answered shows the ones before it were handled.
    c.sendEmpty(cmd::kUpdateBaseData);
    ASSERT_TRUE(c.expect(cmd::kUpdateBaseData));

    std::ifstream in(config.dataDir + "/feedback.jsonl");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Fatal because the loop indexes cases by line number, and a fourth line would read past its
    // three entries.
    ASSERT_EQ(3u, lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        json::Ptr j = json::parse(lines[i]);
        ASSERT_TRUE(j) << lines[i];
        // The fallback of 0 matches neither a role id, a stored kind nor a valid time, so a
        // missing field fails its check.
        EXPECT_EQ(json::u32Or(j.get(), "roleid", 0), me);
        EXPECT_EQ(json::i32Or(j.get(), "ftype", 0), cases[i].stored);
        EXPECT_EQ(json::textOr(j.get(), "content"), cases[i].content);
        EXPECT_GT(json::integer(j.get(), "time", 1, INT64_MAX).value_or(0), 0);
    }
}

}  // namespace

namespace {

class Profile : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    // Uses one item 902 with the new name as its parameter and returns the answer's error code, or
    // 0xffff when no answer came.
    static uint16_t rename(TestClient& c, const std::string& name) {
        Terminal::UseItemAsk ask;
        ask.set_itemid(902);
        ask.set_param(name);
        c.send(cmd::kUseItem, ask);
        auto res = c.expect(cmd::kUseItem);
        EXPECT_TRUE(res);
        return res ? res->err : 0xffff;
    }
    // Asks the server for the role instead of relying on the rename's answer, so it shows the name
    // actually held. No answer gives "?", which matches none of the expected names.
    std::string nicknameOf(TestClient& c, uint32_t roleid) {
        Terminal::QueryRoleAsk ask;
        ask.set_roleid(roleid);
        c.send(cmd::kQueryRole, ask);
        auto res = c.expect(cmd::kQueryRole);
        return res ? TestClient::parse<Terminal::QueryRoleRes>(*res).role().nickname() : "?";
    }
};

TEST_F(Profile, RenamingSpendsOneCardAndIsRefusedWithoutOne) {
    TestClient c;
    const uint32_t me = enter(c, "Poplar");
    ASSERT_NE(me, 0u);
    // The same name is accepted further down once a card is owned, so the refusal here is due to
    // the missing card and not to the name.
    EXPECT_EQ(err::kItemUnusable, rename(c, "Aspen")) << "no card yet";
    EXPECT_EQ("Poplar", nicknameOf(c, me));

    bool credited = false;
    // Tickets are credited first because the purchase below is made with use_coins off.
    server->runSync([&] { credited = server->gate().creditTickets(me, 20); });
    ASSERT_TRUE(credited);
    Terminal::BuyMallItemAsk buy;
    buy.set_itemid(902);
    buy.set_use_coins(false);
    c.send(cmd::kBuyMallItem, buy);
    auto bought = c.expect(cmd::kBuyMallItem);
    ASSERT_TRUE(bought);
    ASSERT_EQ(err::kOk, bought->err);

    // Only one card was bought, so the success on the next line also shows that a refused name
    // does not use it up.
    EXPECT_EQ(err::kNameShort, rename(c, "Asp")) << "three letters";
    EXPECT_EQ(err::kOk, rename(c, "Aspen"));
    EXPECT_EQ("Aspen", nicknameOf(c, me));
    EXPECT_EQ(err::kItemUnusable, rename(c, "Alder")) << "the card was spent";
    EXPECT_EQ("Aspen", nicknameOf(c, me));
}

TEST_F(Profile, AnotherAccountLogsInOnTheSameConnection) {
    TestClient c;
    const uint32_t first = enter(c, "Sycamore");
    ASSERT_NE(first, 0u);
    // The other account's role exists already.
    TestClient other;
    const uint32_t second = enter(other, "Juniperus");
    ASSERT_NE(second, 0u);
    // Closed before the login below, so that this account is taken over by the first connection
    // with no other one of its own still open.
    other.close();

    const cmsg answer = login(c, "Juniperus_usr");
    ASSERT_EQ(err::kOk, answer.err);
    // Getting the second role's id back shows that the login found the existing role and did not
    // stay with the first.
    EXPECT_EQ(second, TestClient::parse<Terminal::LoginRes>(answer).role().roleid());
    // The connection now speaks for the second role only.
    c.sendEmpty(cmd::kSignIn);
    ASSERT_TRUE(c.expect(cmd::kSignIn));
    // Starts as true so that only the server's own lookup, finding no connection for the first
    // role, can make the check pass.
    bool firstOnline = true;
    server->runSync([&] { firstOnline = server->gate().connOf(first) != nullptr; });
    EXPECT_FALSE(firstOnline);
}

}  // namespace
