/*
 * Checks role creation from the counting of name width up to the server's answer to a chosen name.
 * The width test calls the counting function directly, while the scene tests drive a client
 * against a server. Those log a new account in, fill the name field, tap the button and wait for a
 * tip or the lobby.
 */
#include "LaunchHarness.h"
#include "engine/ui/ListView.h"
#include "engine/ui/TextField.h"
#include "launch/CreateRole.h"

// Width is neither bytes nor characters: the accented letter has two bytes but counts 1, so with
// abc it gives 1 + 3 = 4, the same as two Han characters.
TEST(CreateRoleName, WidthCountsWideCharactersTwice) {
    const std::string han = "\xe4\xb8\xad";        // three bytes
    const std::string accented = "\xc3\xa9";       // two bytes
    const std::string emoji = "\xf0\x9f\x98\x80";  // four bytes
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},        {"abc", 3}, {"abcd", 4},     {accented, 1}, {accented + "abc", 4},
        {han + han, 4}, {emoji, 2}, {"\x80\xbf", 0},  // stray continuation bytes count nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateRole::nameWidth(c.text), c.width) << c.text;
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += han;
    EXPECT_EQ(CreateRole::nameWidth(ten), 20);
    // Ten wide characters and one letter give 10 * 2 + 1 = 21, the width the next test expects to
    // be refused as too long.
    EXPECT_EQ(CreateRole::nameWidth(ten + "a"), 21);
}

class CreateRoleScene : public LaunchHarness {
  protected:
    // Logs a new account in and waits for role creation.
    void reachCreateRole(const std::string& usr) {
        // A failed ASSERT leaves just this function, so callers must test HasFatalFailure before
        // they go on.
        startAll();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(reachLoginStep());
        typeLogin(usr, "pw");
        pressLogin();
        ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    }
    // Entries flagged as out are skipped, so a server message with the same command is not taken
    // for a request.
    size_t newRoleAsksSince(uint64_t from) const {
        size_t n = 0;
        for (const auto& e : server->trace().since(from))
            if (!e.out && e.cmd == cmd::kNewRole) ++n;
        return n;
    }
};

TEST_F(CreateRoleScene, LocalChecksShowTheirErrorAndSendNothing) {
    reachCreateRole("checker");
    ASSERT_FALSE(HasFatalFailure());
    const std::string han = "\xe4\xb8\xad";
    std::string tenHanAndA;
    for (int i = 0; i < 10; ++i)
        tenHanAndA += han;
    tenHanAndA += "a";
    // Taken after login, so the count below leaves out earlier traffic.
    const uint64_t mark = server->trace().last();
    struct Case {
        std::string name;
        int err;
    } cases[] = {{"", err::kNameEmpty}, {"abc", err::kNameShort}, {tenHanAndA, err::kNameLong}};
    // Each tip is closed before the next name is tried, so a leftover tip does not stand in for
    // the next one.
    for (const Case& c : cases) {
        ASSERT_TRUE(fill("CreateRole/NICKNAME", c.name));
        ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
        ASSERT_TRUE(waitTip(errText(c.err), 5)) << c.name;
        ASSERT_TRUE(pressTip(true));
        frames(1);
    }
    // A request sent by mistake needs time to reach the trace; counting at once could miss it.
    frames(20);
    EXPECT_EQ(newRoleAsksSince(mark), 0u);
    EXPECT_TRUE(onTop("CreateRole"));
}

TEST_F(CreateRoleScene, TappingTheMaleHolderMarksItAndSendsSexOne) {
    reachCreateRole("chooser");
    ASSERT_FALSE(HasFatalFailure());
    auto* list = driver.findAs<engine::ui::ListView>("CreateRole/SEXES");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(list->item(0)->child("HIGHLINE"), nullptr);  // no mark before the first tap
    EXPECT_EQ(list->item(1)->child("HIGHLINE"), nullptr);

    // Tapping both in turn shows that the mark moves, and that the last tap decides the sex sent.
    driver.tapNode(list->item(0));
    EXPECT_NE(list->item(0)->child("HIGHLINE"), nullptr);
    driver.tapNode(list->item(1));
    EXPECT_EQ(list->item(0)->child("HIGHLINE"), nullptr);
    EXPECT_NE(list->item(1)->child("HIGHLINE"), nullptr);

    // Two three-byte characters: width 4, accepted.
    ASSERT_TRUE(fill("CreateRole/NICKNAME", "\xe4\xb8\xad\xe6\x96\x87"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(pump([&] { return inLobby(); }));
    EXPECT_EQ(CGameControl::instance()->role().sex(), 1);
    EXPECT_EQ(CGameControl::instance()->role().nickname(), "\xe4\xb8\xad\xe6\x96\x87");
}

TEST_F(CreateRoleScene, ANameTheServerRefusesIsShownAndTheNameStays) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    // The name is in use before the client starts, so the refusal has to come from the server.
    makeAccount("first", "pw", "Taken");
    ASSERT_FALSE(HasFatalFailure());
    prepareClient();
    startClient();
    ASSERT_TRUE(reachLoginStep());
    typeLogin("second", "pw");
    pressLogin();
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    ASSERT_TRUE(fill("CreateRole/NICKNAME", "Taken"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(waitTip(errText(err::kNameTaken)));
    EXPECT_TRUE(onTop("CreateRole"));
    EXPECT_EQ(driver.textOf("CreateRole/NICKNAME"), "Taken");

    ASSERT_TRUE(pressTip(true));
    ASSERT_TRUE(fill("CreateRole/NICKNAME", "Untaken"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(pump([&] { return inLobby(); }));
}
