// The lobby's world chat panel: broadcast lines appended and scrolled to, what a send puts on
// the wire, and what is refused before anything is sent.
#include <ctime>
#include <regex>
#include <string>

#include "ChatFixture.h"
#include "engine/ui/ListView.h"
#include "engine/ui/TextField.h"
#include "lobby/CChat.h"

using engine::Node;
using engine::ui::Text;

namespace {

// Gives the members without the outer braces, so a caller that parses the text itself has to add
// them. Nothing is escaped: a quote or backslash in either string would break the JSON.
std::string lineJson(const std::string& nick, const std::string& content, bool horn) {
    return "\"roleid\":77,\"nickname\":\"" + nick + "\",\"sex\":1,\"content\":\"" + content +
           "\",\"ishorn\":" + (horn ? "1" : "0");
}

// Null when the row has no child of that name or the child is not a Text, so callers assert on the
// result before using it. The row itself must not be null.
Text* rowText(engine::ui::Widget* row, const char* name) {
    return dynamic_cast<Text*>(row->child(name));
}

}  // namespace

TEST_F(ChatScene, BroadcastLinesAreAppendedToTheHiddenPanelHornsInMagenta) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    ASSERT_NE(nullptr, chat);
    EXPECT_FALSE(chat->visible());
    post(cmd::kBroadcastChat, err::kOk, lineJson("Alder", "good morning", false));
    post(cmd::kBroadcastChat, err::kOk, lineJson("Birch", "sale at noon", true));
    // Messages are handled one a frame, so two posts need two frames.
    driver().step(2);
    ASSERT_EQ(2u, chat->list()->count()) << driver().dump();
    // Incoming lines fill the list but must not open the panel.
    EXPECT_FALSE(chat->visible());

    // The time of arrival is not fixed by the test, so only its shape is matched, along with the
    // exact name.
    const std::regex header(R"(\[ Alder \] \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
    Text* h0 = rowText(chat->list()->item(0), CChat::kHeader);
    ASSERT_NE(nullptr, h0);
    EXPECT_TRUE(std::regex_match(h0->string(), header)) << h0->string();
    EXPECT_TRUE(engine::Rgb::green() == h0->color());
    Text* c0 = rowText(chat->list()->item(0), CChat::kContent);
    Text* c1 = rowText(chat->list()->item(1), CChat::kContent);
    ASSERT_NE(nullptr, c0);
    ASSERT_NE(nullptr, c1);
    EXPECT_EQ("good morning", c0->string());
    EXPECT_TRUE(engine::Rgb::white() == c0->color());
    EXPECT_EQ("sale at noon", c1->string());
    EXPECT_TRUE(engine::Rgb::magenta() == c1->color());
    // The header sits on the content line; the row holds both.
    EXPECT_FLOAT_EQ(c0->contentSize().height, h0->position().y);
    EXPECT_FLOAT_EQ(c0->contentSize().height + h0->contentSize().height,
                    chat->list()->item(0)->contentSize().height);
}

TEST_F(ChatScene, ContentWrapsByWholeLinesOfTheBoxWidth) {
    struct Case {
        // The count is the width divided by the 348-point box, rounded up: 348 still fits one
        // line, 349 needs two, 696 is exactly two and 697 starts a third. Zero width gives no
        // lines.
        float width;
        int lines;
    } cases[] = {{0, 0}, {1, 1}, {347.9f, 1}, {348, 1}, {349, 2}, {696, 2}, {697, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, CChat::lineCount(c.width)) << c.width;

    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    // Words are added until the text is first wider than the box. It is then over by less than one
    // more word, so it must wrap to exactly two lines.
    std::string longLine = "word";
    while (Text::create(longLine, CChat::kFontSize)->naturalSize().width <= CChat::kContentWidth)
        longLine += " word";
    // Goes straight to the panel instead of through a posted message, so the row is there without
    // stepping a frame.
    chat->addChat(CUIMsg::parse(("{" + lineJson("Alder", longLine, false) + "}").c_str()));
    Text* content = rowText(chat->list()->item(0), CChat::kContent);
    ASSERT_NE(nullptr, content);
    EXPECT_FLOAT_EQ(CChat::kContentWidth, content->contentSize().width);
    // The height is a whole number of line heights, here two, so the row grows with the wrapped
    // text.
    EXPECT_FLOAT_EQ(2 * content->lineHeight(), content->contentSize().height);
    EXPECT_EQ(2u, content->lines().size());
}

TEST_F(ChatScene, TheListScrollsToTheNewestLine) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(driver().tap("//CHAT"));
    // Gives the panel time to slide in; its resting x of 0 is checked below.
    driver().step(20);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    ASSERT_TRUE(chat->visible());
    EXPECT_FALSE(w->child(World::kChat)->visible());
    EXPECT_FLOAT_EQ(0, chat->position().x);
    for (int i = 0; i < 20; ++i)
        post(cmd::kBroadcastChat, err::kOk, lineJson("Alder", "line " + std::to_string(i), false));
    driver().step(20 + 30);  // one message a frame, then the 0.2 s scroll
    engine::ui::ListView* list = chat->list();
    ASSERT_EQ(20u, list->count());
    // The rows must be taller than the view, or there would be nothing to scroll and the position
    // checks would prove nothing.
    ASSERT_GT(list->innerSize().height, list->contentSize().height);
    // The newest row's bottom is the view's bottom; the oldest is scrolled out above.
    auto viewY = [&](engine::ui::Widget* row, float y) {
        return list->inner()->position().y + row->position().y + y;
    };
    engine::ui::Widget* last = list->item(19);
    // A row's position is that of its anchor, so its bottom edge lies anchor times height below
    // it: with an anchor of 0.5 and a height of 40, that is -20.
    EXPECT_NEAR(0, viewY(last, -last->anchor().y * last->contentSize().height), 0.5f);
    engine::ui::Widget* first = list->item(0);
    // Even the bottom edge of the oldest row is above the top of the view, so no part of it shows.
    EXPECT_GT(viewY(first, -first->anchor().y * first->contentSize().height),
              list->contentSize().height);
}

TEST_F(ChatScene, ASendGoesOnTheWireAndClearsTheField) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(driver().tap("//CHAT"));
    driver().step(20);
    ASSERT_TRUE(driver().type("//WORLD_CHAT/INPUT_BAR/INPUT", "hello, world"));
    // Taken before the tap, so the stored send time cannot be earlier even if the second changes
    // in between.
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(driver().tap("//WORLD_CHAT/INPUT_BAR/SEND"));
    cmsg m;
    ASSERT_TRUE(sent(m));
    EXPECT_EQ(cmd::kWorldChat, m.cmd);
    Terminal::WorldChat ask;
    ASSERT_TRUE(ask.ParseFromString(m.data));
    EXPECT_EQ("hello, world", ask.content());
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    EXPECT_EQ("", chat->input()->string());
    EXPECT_GE(control()->lastWorldChat(), before);
    // The line shows only once the server's broadcast comes back.
    EXPECT_EQ(0u, chat->list()->count());
}

TEST_F(ChatScene, ASecondLineWithinFourSecondsShowsTheTalkLimit) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    const int64_t now = std::time(nullptr);
    // More than four seconds must have passed: 4 is still refused and 5 goes through.
    struct Case {
        int64_t ago;
        bool goes;
    } cases[] = {{4, false}, {1, false}, {5, true}};
    for (const Case& c : cases) {
        // Each case sets the last send time itself, so the outcome does not depend on the case
        // before it.
        control()->setLastWorldChat(now - c.ago);
        chat->input()->setString("line " + std::to_string(c.ago));
        chat->onSendChat(nullptr);
        driver().step(1);
        if (!c.goes) {
            // A refused line stays in the field, so the player can send it again later without
            // retyping.
            EXPECT_EQ("line " + std::to_string(c.ago), chat->input()->string());
            EXPECT_EQ(now - c.ago, control()->lastWorldChat()) << "the time does not move";
        }
    }
    std::vector<std::string> tips = textTips();
    // One tip for each of the two refusals; the accepted line adds none.
    ASSERT_EQ(2u, tips.size());
    EXPECT_EQ(CGameCfg::instance()->tipText("talk_limit"), tips[0]);
    // Only the last line went out: it is the first frame on the wire.
    cmsg m;
    ASSERT_TRUE(sent(m));
    Terminal::WorldChat ask;
    ASSERT_TRUE(ask.ParseFromString(m.data));
    EXPECT_EQ("line 5", ask.content());
    EXPECT_EQ("", chat->input()->string());
}

TEST_F(ChatScene, AListedWordIsRefusedBeforeSendingAndEmptyTextDoesNothing) {
    // The list is one string with a comma before and after each word, including at both ends.
    CGameCfg::instance()->setSensitiveWords(",badword,");
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    chat->onSendChat(nullptr);  // empty: no tip, nothing sent
    // Spaces and punctuation do not hide a listed word: without them this text reads "abadword",
    // which contains "badword".
    chat->input()->setString("a b-a-d word!");
    chat->onSendChat(nullptr);
    driver().step(1);
    EXPECT_EQ("a b-a-d word!", chat->input()->string());
    // SetUp put this time at 0, and neither the empty nor the refused text may move it, or the
    // good line below would run into the talk limit.
    EXPECT_EQ(0, control()->lastWorldChat());
    std::vector<std::string> tips = textTips();
    ASSERT_EQ(1u, tips.size());
    EXPECT_EQ(CGameCfg::instance()->tipText("dirty_word"), tips[0]);

    chat->input()->setString("a good word");
    chat->onSendChat(nullptr);
    cmsg m;
    // This is the first frame on the wire, and its text is the good line, so the two earlier calls
    // sent nothing.
    ASSERT_TRUE(sent(m));
    Terminal::WorldChat ask;
    ASSERT_TRUE(ask.ParseFromString(m.data));
    EXPECT_EQ("a good word", ask.content());
}

TEST_F(ChatScene, ARefusalFromTheServerShowsItsTextAndAddsNoLine) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    // The second field carries the error code, and the body is an empty message, so the text shown
    // has to come from the code.
    CGameControl::instance()->dispatch(cmsg{cmd::kBroadcastChat, err::kDirtyWord,
                                            Terminal::BroadcaseWorldChat().SerializeAsString(),
                                            m_gateId});
    driver().step(2);
    std::vector<TipDlg*> tips = tipDialogs();
    ASSERT_EQ(1u, tips.size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kDirtyWord), tips[0]->text());
    // Without this, the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(tips[0]->text().empty());
    EXPECT_EQ(0u, chat->list()->count());
    EXPECT_EQ(nullptr, control()->checkHornMsg());
}

TEST_F(ChatScene, TheHideButtonSlidesThePanelOutAndBringsBackTheChatButton) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(driver().tap("//CHAT"));
    driver().step(20);
    auto* chat = dynamic_cast<CChat*>(w->child(World::kWorldChat));
    ASSERT_TRUE(driver().tap("//WORLD_CHAT/HIDE"));
    driver().step(20);
    // The panel is hidden only once it has slid out, and the button that opens it is back so it
    // can be reached again.
    EXPECT_FALSE(chat->visible());
    EXPECT_TRUE(w->child(World::kChat)->visible());
    // And in again, from the left edge.
    ASSERT_TRUE(driver().tap("//CHAT"));
    driver().step(1);
    // One frame into the slide the panel is still left of its resting place, which shows that it
    // moves in rather than jumping to 0.
    EXPECT_LT(chat->position().x, 0);
    driver().step(20);
    EXPECT_FLOAT_EQ(0, chat->position().x);
}

// No lobby is opened here, so nothing takes the messages from the world queue and the test can
// read what the handler put there.
TEST_F(ChatScene, TheBroadcastHandlerQueuesAHornOnlyForHornLines) {
    control()->setGateConn(m_gateId);
    Terminal::BroadcaseWorldChat line;
    line.set_roleid(3000000001u);
    line.set_nickname("Cedar");
    line.set_sex(2);
    line.set_content("hear ye");
    line.set_ishorn(true);
    control()->dispatch(cmsg{cmd::kBroadcastChat, 0, line.SerializeAsString(), m_gateId});
    line.set_ishorn(false);
    control()->dispatch(cmsg{cmd::kBroadcastChat, 0, line.SerializeAsString(), m_gateId});
    // These bytes do not parse as a message, so they must add neither a queue entry nor a horn.
    control()->dispatch(cmsg{cmd::kBroadcastChat, 0, "\xff\xff\xff", m_gateId});  // not a body

    // Messages come out in the order they were dispatched, so the first is the horn line and the
    // second the plain one.
    CUIMsg a = control()->checkSceneMsg(kQidWorld);
    CUIMsg b = control()->checkSceneMsg(kQidWorld);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, control()->checkSceneMsg(kQidWorld));
    // The id is above 2147483647, so it is read as unsigned; a signed 32-bit read could not hold
    // it.
    EXPECT_EQ(3000000001u, a.getU32("roleid"));
    EXPECT_EQ("Cedar", a.getText("nickname"));
    EXPECT_EQ(2, a.getInt("sex"));
    EXPECT_EQ("hear ye", a.getText("content"));
    EXPECT_EQ(1, a.getInt("ishorn"));
    EXPECT_EQ(0, b.getInt("ishorn"));
    // The caller owns the horn it takes and the queue no longer holds it, so the null on the last
    // check means that only one was queued.
    std::unique_ptr<HornMsg> horn = control()->checkHornMsg();
    ASSERT_NE(nullptr, horn);
    EXPECT_EQ(3000000001u, horn->roleid);
    EXPECT_EQ(2, horn->sex);
    EXPECT_EQ("Cedar", horn->nickname);
    EXPECT_EQ("hear ye", horn->content);
    EXPECT_EQ(nullptr, control()->checkHornMsg());
}
