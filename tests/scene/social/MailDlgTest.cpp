// The mail dialog in the lobby: fetching only new mails, opening one (its badge and the read
// ask), the attachments and the button that takes them, and the red point on MAIL.
#include <gtest/gtest.h>

#include <string>

#include "SocialScene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "lobby/MyMailDlg.h"

using engine::ui::CheckBox;
using engine::ui::Text;

namespace {

// Runs the lobby's mail dialog against made-up server answers and checks its rows, the opened
// mail, the attachments and the frames sent. A test opens the dialog, takes the fetch off the link
// when one is due, and feeds a list; the dialog then opens a mail by itself, which sends a read
// ask if that mail was unread. These asks queue on the link, so they must be read in that order.
// The mail in focus is remembered in a static member that outlives the dialog, and the base
// fixture sets it to 0 before each test.
class MailDlg : public SocialScene {
  protected:
    // Builds a mail whose texts all follow from its id. The time does too: mail 3 gets 05:13, so a
    // higher id is also newer, and ids have to stay below 50 for the minute to be valid. State 0
    // is unread and 1 is read. Each item pair is an item id and its count.
    static Terminal::MailNode node(uint32_t id, int state, std::vector<std::pair<int, int>> items) {
        Terminal::MailNode n;
        n.set_id(id);
        n.set_name("Mail " + std::to_string(id));
        n.set_title("Title " + std::to_string(id));
        n.set_sender("Team");
        n.set_content("Body " + std::to_string(id));
        n.set_s(state);
        n.set_dtime("2026-12-26 05:" + std::to_string(10 + id));
        for (auto [item, count] : items) {
            auto* p = n.add_items();
            p->set_first(item);
            p->set_second(count);
        }
        return n;
    }
    // Feeds one list answer with the mails in the order given; sorting them is left to the dialog.
    void list(std::initializer_list<Terminal::MailNode> mails) {
        Terminal::ListMailRes res;
        for (const auto& m : mails)
            *res.add_mails() = m;
        feed(cmd::kListMail, res);
    }
    // Needs a lobby that is already open. It can be called again after a close, and the earlier
    // pointer must not be used from then on.
    MyMailDlg* openDlg() {
        driver().tap("//MAIL");
        driver().step(1);
        return dynamic_cast<MyMailDlg*>(lobby()->child(World::kMailDlg));
    }
    static uint32_t askedMail(const cmsg& f) {
        Terminal::ReadMail m;  // the three mail asks share the layout
        m.ParseFromString(f.data);
        return m.mailid();
    }
    CheckBox* row(MyMailDlg* d, uint32_t id) {
        return dynamic_cast<CheckBox*>(d->mailList()->item("MAIL_" + std::to_string(id)));
    }
    bool redPoint() {
        engine::Node* b = driver().find("//MAIL");
        return b && b->child(World::kPoint);
    }
};

TEST_F(MailDlg, FirstOpeningFetchesEverythingAndOpensTheNewestUnreadMail) {
    ASSERT_NE(nullptr, openLobby());
    MyMailDlg* d = openDlg();
    ASSERT_NE(nullptr, d);
    cmsg f;
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kListMail, f.cmd);
    // No mail is held yet, so the fetch starts from id 0 and asks for all of them.
    EXPECT_EQ(0u, askedMail(f));
    EXPECT_EQ(0u, d->mailList()->count());
    EXPECT_FALSE(d->extractButton()->visible());

    // Given as 1, 2, 3 and expected as 3, 2, 1: mails 3 and 2 are unread with the newer ahead, and
    // mail 1 comes last. Nothing is in focus yet, so the first row is opened without a tap.
    list({node(1, 2, {}), node(2, 0, {}), node(3, 0, {{801, 500}, {901, 1}})});
    ASSERT_EQ(3u, d->mailList()->count());
    // Unread first, newer first.
    EXPECT_EQ("MAIL_3", d->mailList()->item(0)->name());
    EXPECT_EQ("MAIL_1", d->mailList()->item(2)->name());
    EXPECT_TRUE(row(d, 3)->selected());
    EXPECT_FALSE(row(d, 3)->enabled());
    auto* name = dynamic_cast<Text*>(row(d, 3)->child("NAME"));
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(engine::Rgb::orange(), name->color());
    EXPECT_EQ("Title: Title 3", d->titleText()->string());
    EXPECT_EQ("From: Team", d->senderText()->string());
    EXPECT_EQ("Message: Body 3", d->contentText()->string());
    // Opening took the badge off and asked once.
    EXPECT_EQ(nullptr, row(d, 3)->child("ICO")->child("FLAG"));
    EXPECT_NE(nullptr, row(d, 2)->child("ICO")->child("FLAG"));
    // This read ask comes from the dialog opening mail 3 by itself when the list arrived.
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kReadMail, f.cmd);
    EXPECT_EQ(3u, askedMail(f));

    // The label, then each item with its count; the button is ready.
    ASSERT_EQ(3u, d->itemList()->count());
    EXPECT_EQ("ITEMS_LABEL", d->itemList()->item(0)->name());
    engine::Node* coins = d->itemList()->item(1);
    EXPECT_EQ("ITEM_801", coins->name());
    EXPECT_EQ("x500", dynamic_cast<Text*>(coins->child("COUNT"))->string());
    auto* pic = dynamic_cast<engine::Sprite*>(coins->child("FLAG"));
    ASSERT_NE(nullptr, pic);
    EXPECT_EQ("item_801.png", pic->frameName());
    EXPECT_TRUE(d->extractButton()->visible());
    EXPECT_TRUE(d->extractButton()->enabled());
    EXPECT_TRUE(d->extractButton()->bright());
}

TEST_F(MailDlg, AMailReadOnceAsksNoMoreAndNoNoticeMeansNoFetch) {
    ASSERT_NE(nullptr, openLobby());
    MyMailDlg* d = openDlg();
    ASSERT_NE(nullptr, d);
    cmsg f;
    ASSERT_TRUE(sent(f));  // the first fetch
    list({node(4, 0, {}), node(5, 0, {})});
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(5u, askedMail(f));
    // The server's confirmation for mail 5. Tapping that mail again further down sends no second
    // ask.
    Terminal::ReadMail read;
    read.set_mailid(5);
    feed(cmd::kReadMail, read);

    driver().tapNode(row(d, 4));
    driver().step(1);
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(4u, askedMail(f));
    // Mail 4 has no attachments, so the button is hidden and not merely disabled.
    EXPECT_FALSE(d->extractButton()->visible());
    driver().tapNode(row(d, 5));
    driver().step(1);
    EXPECT_TRUE(nothingSent());

    // Reopened without a notice: the held list, the same mail in focus, nothing asked.
    d->onCloseDlg(nullptr);
    d = openDlg();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(nothingSent());
    EXPECT_EQ(2u, d->mailList()->count());
    // Mail 5 was the last one tapped, and the reopened dialog returns to it.
    EXPECT_TRUE(row(d, 5)->selected());

    // A notice: the next opening asks only for mails newer than the newest held.
    d->onCloseDlg(nullptr);
    feedEmpty(cmd::kMailNotice);
    EXPECT_TRUE(redPoint());
    d = openDlg();
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kListMail, f.cmd);
    EXPECT_EQ(5u, askedMail(f));
}

TEST_F(MailDlg, TakingTheAttachmentsCreditsThemAndLeavesTheButtonDimmed) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    feedEmpty(cmd::kMailNotice);
    EXPECT_TRUE(redPoint());
    MyMailDlg* d = openDlg();
    ASSERT_NE(nullptr, d);
    cmsg f;
    ASSERT_TRUE(sent(f));
    // State 1 with an item left: opening it sends no read ask, but the attachments can still be
    // taken.
    list({node(6, 1, {{801, 300}})});
    EXPECT_TRUE(nothingSent());  // read before: no read ask
    ASSERT_TRUE(d->extractButton()->visible());

    driver().tapNode(d->extractButton());
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kExtractMailItem, f.cmd);
    EXPECT_EQ(6u, askedMail(f));
    // The button goes off with the tap, before any answer, so a second tap cannot ask for the same
    // items again.
    EXPECT_FALSE(d->extractButton()->enabled());
    EXPECT_FALSE(d->extractButton()->bright());

    // Coins only: the header and the gain tip, nothing into the bag.
    const int coins = control()->role().coins();
    Terminal::ExtractMailItemRes res;
    res.set_mailid(6);
    auto* p = res.add_items();
    p->set_first(801);
    p->set_second(300);
    feed(cmd::kExtractMailItem, res);
    // Measured against the coins held just before the answer, so the check does not depend on the
    // fixture's starting amount.
    EXPECT_EQ(coins + 300, control()->role().coins());
    EXPECT_EQ(std::to_string(coins + 300), w->coinsText()->string());
    ASSERT_EQ(1u, textTips().size());
    // Looks only for the amount, which leaves the wording of the tip free to change.
    EXPECT_NE(std::string::npos, textTips()[0].find("300"));
    EXPECT_FALSE(control()->role().hasBagItem(801));

    // Reopened, the done mail shows its button disabled and dimmed; no unread left: no point.
    d->onCloseDlg(nullptr);
    EXPECT_FALSE(redPoint());
    d = openDlg();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->extractButton()->visible());
    EXPECT_FALSE(d->extractButton()->enabled());
    EXPECT_FALSE(d->extractButton()->bright());
}

TEST_F(MailDlg, AFocusedMailNoLongerHeldFallsBackToTheFirst) {
    ASSERT_NE(nullptr, openLobby());
    // Set before the dialog opens, as if an earlier one had left its focus on a mail that is not
    // in the list fed below.
    MyMailDlg::m_focuseMailid = 99;
    MyMailDlg* d = openDlg();
    ASSERT_NE(nullptr, d);
    cmsg f;
    ASSERT_TRUE(sent(f));
    list({node(9, 2, {}), node(10, 2, {})});
    // Neither mail has id 99, so the first row, the newer mail 10, is opened. The remembered id is
    // rewritten as well, and 99 does not come back at the next opening.
    EXPECT_TRUE(row(d, 10)->selected());
    EXPECT_EQ(10u, MyMailDlg::m_focuseMailid);
    EXPECT_EQ("Title: Title 10", d->titleText()->string());
}

TEST_F(MailDlg, ClosingWithAnUnreadMailKeepsTheRedPoint) {
    ASSERT_NE(nullptr, openLobby());
    feedEmpty(cmd::kMailNotice);
    MyMailDlg* d = openDlg();
    ASSERT_NE(nullptr, d);
    cmsg f;
    ASSERT_TRUE(sent(f));
    // Only mail 8 is opened. Mail 7 stays unread, and that is what keeps the point after closing.
    list({node(7, 0, {}), node(8, 0, {})});
    ASSERT_TRUE(sent(f));  // the newest opened
    d->onCloseDlg(nullptr);
    EXPECT_TRUE(redPoint());
}

}  // namespace
