/*
 * Checks the dialogs of the lobby and the manager that opens some of them from server messages.
 * CDlgMgr::check() takes a CUIMsg: an error becomes a TipDlg, an invitation a RecvInvite, a
 * malformed message is dropped, and in these cases it returns true and empties the message. A
 * successful message of another kind comes back untouched with false. The other tests build
 * TipDlg, CommonDlg and PanelDlg directly, compare their layout, and tap through the driver to see
 * what closes them and whether touches reach a button behind.
 */
#include <string>
#include <vector>

#include "Cmd.h"
#include "EffectsFixture.h"
#include "ErrCode.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "lobby/CDlgMgr.h"
#include "lobby/CommonDlg.h"
#include "lobby/PanelDlg.h"
#include "lobby/TipDlg.h"
#include "room/RecvInvite.h"

using engine::Node;
using engine::RefPtr;
using engine::Vec2;

namespace {

// In neither the command table nor the error texts.
constexpr uint16_t kNoSuchCmd = 1502;
constexpr uint16_t kNoSuchErr = 4242;

class DialogTest : public EffectsScene {
  protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // configuration. TearDown still runs and resets the shared CGameCfg for the next test.
    void SetUp() override {
        EffectsScene::SetUp();
        loadAtlases({"ui"});
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
    }
    void TearDown() override {
        CGameCfg::instance()->reset();
        EffectsScene::TearDown();
    }

    // Looks at direct children of the scene, in child order, so with equal z-orders the dialog
    // added last comes last. The pointers are not retained: fetch the list again after a tap that
    // may close a dialog.
    std::vector<TipDlg*> tipDialogs() const {
        std::vector<TipDlg*> out;
        for (Node* c : scene()->children())
            if (auto* d = dynamic_cast<TipDlg*>(c)) out.push_back(d);
        return out;
    }
    // A button on the scene behind any dialog, counting its clicks.
    engine::ui::Button* buttonBehind(const Vec2& at, int* clicks) {
        // The click handler keeps the pointer to the counter, so the counter has to live as long
        // as the button can be tapped.
        auto* b = engine::ui::Button::create("ui_tip_dlg_ok.png");
        b->setPosition(at);
        b->onClick([clicks](engine::ui::Widget*) { ++*clicks; });
        scene()->addChild(b, 0, "BEHIND");
        return b;
    }
    static CUIMsg msg(const char* json) { return CUIMsg::parse(json); }
};

// A dialog on the lobby frame with a closing step of its own.
class ProbeDlg : public CommonDlg {
  public:
    // The counter is set before the frame is built and is written when the dialog closes, so the
    // caller's int must outlive the dialog.
    static ProbeDlg* create(int* closings) {
        auto* d = engine::make<ProbeDlg>();
        d->m_closings = closings;
        d->initFrame();
        return d;
    }

  protected:
    // Counts how often the closing hook runs, so a test can tell one close from two.
    void onClosing() override { ++*m_closings; }

  private:
    int* m_closings = nullptr;
};

}  // namespace

TEST_F(DialogTest, TipDialogLayout) {
    TipDlg* dlg = TipDlg::create("Hello there");
    // create() has already put the dialog on the running scene; callers do not add it themselves.
    ASSERT_EQ(dlg->parent(), scene());
    EXPECT_EQ(dlg->zOrder(), 2000);
    EXPECT_EQ(dlg->opacity(), 160);
    EXPECT_EQ(dlg->color(), engine::Rgb::black());
    EXPECT_EQ(dlg->contentSize(), engine::Size(1280, 720));
    auto* bg = dynamic_cast<engine::Sprite*>(dlg->child("BG"));
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->frameName(), "ui_tip_dlg_bg.png");
    EXPECT_EQ(bg->position(), Vec2(640, 360));
    // The expected positions are derived from the background's size, so they hold if the picture
    // in the atlas changes size.
    const engine::Size bs = bg->contentSize();

    auto* text = dynamic_cast<engine::ui::Text*>(bg->child("TEXT"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string(), "Hello there");
    EXPECT_EQ(text->fontSize(), 32);
    EXPECT_EQ(text->color(), engine::Rgb::orange());
    EXPECT_EQ(text->shadowOffset(), Vec2(1, -1));
    EXPECT_EQ(text->box(), engine::Size(436, 96));
    EXPECT_EQ(text->hAlign(), engine::ui::HAlign::Center);
    EXPECT_EQ(text->position(), Vec2(bs.width / 2, 200));

    auto* ok = dynamic_cast<engine::ui::Button*>(bg->child("BTN_OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->normalPicture(), "ui_tip_dlg_ok.png");
    EXPECT_EQ(ok->position(), Vec2(bs.width / 2, 64));
    auto* close = dynamic_cast<engine::ui::Button*>(bg->child("BTN_CLOSE"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->normalPicture(), "ui_tip_close_btn.png");
    // Anchored at its top right corner, so the 16 pixels below are the gap between the button's
    // corner and the background's.
    EXPECT_EQ(close->anchor(), Vec2(1, 1));
    EXPECT_EQ(close->position(), Vec2(bs.width - 16, bs.height - 16));
    // Both callbacks start empty and are optional: other tests close dialogs by their buttons
    // without setting either.
    EXPECT_EQ(dlg->okCallback, nullptr);
    EXPECT_EQ(dlg->closeCallback, nullptr);
}

TEST_F(DialogTest, OkAndCloseRunOnlyTheirOwnCallback) {
    struct Case {
        const char* button;
        int ok;
        int close;
    };
    for (const Case& c : {Case{"BTN_OK", 1, 0}, Case{"BTN_CLOSE", 0, 1}}) {
        SCOPED_TRACE(c.button);
        // Declared before the dialog because its callbacks capture them by reference.
        int oks = 0, closes = 0;
        Node* okSender = nullptr;
        // The extra reference keeps the dialog alive after the tap has removed it from the scene,
        // so its parent can still be read.
        RefPtr<TipDlg> dlg(TipDlg::create("x"));
        dlg->okCallback = [&](Node* sender) {
            ++oks;
            okSender = sender;
        };
        dlg->closeCallback = [&](Node*) { ++closes; };
        driver().step();
        Node* pressed = dlg->child("BG")->child(c.button);
        driver().tapNode(pressed);
        EXPECT_EQ(oks, c.ok);
        EXPECT_EQ(closes, c.close);
        if (c.ok) {
            // The callback is handed the button that was pressed, not the dialog.
            EXPECT_EQ(okSender, pressed);
        }
        EXPECT_EQ(dlg->parent(), nullptr);
        EXPECT_TRUE(tipDialogs().empty());
    }
}

TEST_F(DialogTest, TipDialogIsModalUntilClosed) {
    int behind = 0;
    buttonBehind(Vec2(640, 360), &behind);
    TipDlg::create("modal");
    driver().step();
    // The first tap falls right on the hidden button, the second near a corner of the screen.
    // Neither may click through, and neither may close the dialog, or the tap on OK below would
    // find nothing.
    driver().tap(Vec2(640, 360));
    driver().tap(Vec2(20, 20));
    EXPECT_EQ(behind, 0);
    ASSERT_TRUE(driver().tap("//BTN_OK"));
    // The same point as before now reaches the button, which shows that the dialog was what
    // blocked it.
    driver().tap(Vec2(640, 360));
    EXPECT_EQ(behind, 1);
}

TEST_F(DialogTest, ErrorsBecomeTipDialogsAndAreConsumed) {
    CUIMsg m = CGameControl::createUIMsg(kNoSuchCmd, err::kNameShort);
    // True tells the caller that the message is used up; the message itself is emptied, so it
    // cannot be handled a second time.
    EXPECT_TRUE(CDlgMgr::instance()->check(m));
    EXPECT_EQ(m, nullptr);
    auto dialogs = tipDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->text(), "This name is too short.");
    // One child in all: the error opened its dialog and put nothing else on the scene.
    EXPECT_EQ(scene()->childCount(), 1u);
    // Its buttons work like any tip dialog's.
    ASSERT_TRUE(driver().tap("//BTN_OK"));
    EXPECT_TRUE(tipDialogs().empty());
}

TEST_F(DialogTest, AnUnknownErrorShowsAnEmptyTextThatStillCloses) {
    // A known command with an error code that has no text: the player still gets a dialog that can
    // be closed, just with an empty line.
    CUIMsg m = CGameControl::createUIMsg(cmd::kLogin, kNoSuchErr);
    EXPECT_TRUE(CDlgMgr::instance()->check(m));
    auto dialogs = tipDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->text(), "");
    ASSERT_TRUE(driver().tap("//BTN_CLOSE"));
    EXPECT_TRUE(tipDialogs().empty());
}

TEST_F(DialogTest, SuccessfulMessagesPassThroughUntouched) {
    // An unknown command is among them: with err 0 the manager leaves it to the caller and does
    // not treat it as a failure.
    for (uint16_t id : {cmd::kLogin, cmd::kJoinRoom, kNoSuchCmd, uint16_t{2}}) {
        SCOPED_TRACE(id);
        CUIMsg m = CGameControl::createUIMsg(id, 0);
        m.setInt("roomid", 7);
        const cJSON* before = m.json();
        EXPECT_FALSE(CDlgMgr::instance()->check(m));
        // The same JSON object, not an equal copy. ASSERT stops here if it changed, before the
        // message is read again.
        ASSERT_EQ(m.json(), before);
        EXPECT_EQ(m.getInt("roomid"), 7);
    }
    EXPECT_TRUE(tipDialogs().empty());
    // An empty message returns false and opens nothing, unlike a message that has content but
    // lacks its fields, which is consumed.
    CUIMsg none;
    EXPECT_FALSE(CDlgMgr::instance()->check(none));
}

TEST_F(DialogTest, AnInvitationIsConsumedAndOpensItsDialogOnTheRunningScene) {
    // Two rounds, because a second invitation opens a dialog of its own beside the first and does
    // not replace it: the count must be 1, then 2.
    for (int n = 1; n <= 2; ++n) {
        CUIMsg m = CGameControl::createUIMsg(cmd::kRoomInvite, 0);
        m.setInt("roomid", 7);
        EXPECT_TRUE(CDlgMgr::instance()->check(m));
        EXPECT_EQ(nullptr, m);
        int invites = 0;
        for (Node* c : scene()->children())
            if (auto* d = dynamic_cast<RecvInvite*>(c)) {
                ++invites;
                EXPECT_EQ(RecvInvite::kName, d->name());
                EXPECT_EQ(RecvInvite::kZOrder, d->zOrder());
                // The room number travels from the message into the dialog.
                EXPECT_EQ(7u, d->roomid());
            }
        EXPECT_EQ(n, invites);
    }
    EXPECT_TRUE(tipDialogs().empty());
}

TEST_F(DialogTest, MessagesWithoutNumericCmdAndErrAreDropped) {
    // Covers a missing field, digits given as a string, null, an array and an empty object. A
    // string such as "1001" is not converted to a number.
    for (const char* json :
         {R"({"err":0})", R"({"cmd":1001})", R"({"cmd":"1001","err":0})",
          R"({"cmd":1001,"err":"2005"})", R"({"cmd":null,"err":0})", "[]", "{}"}) {
        SCOPED_TRACE(json);
        engine::LogCapture logs;
        CUIMsg m = msg(json);
        // Shows that the text did parse, so the message is dropped by check() and not by the
        // parser.
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(CDlgMgr::instance()->check(m));
        EXPECT_EQ(m, nullptr);
        EXPECT_TRUE(logs.contains("without a numeric cmd and err"));
    }
    EXPECT_TRUE(tipDialogs().empty());
}

TEST_F(DialogTest, TwoErrorsInTwoFramesStackTheSecondOnTop) {
    CUIMsg first = CGameControl::createUIMsg(cmd::kLogin, err::kNameShort);
    CUIMsg second = CGameControl::createUIMsg(cmd::kLogin, err::kNoRoom);
    EXPECT_TRUE(CDlgMgr::instance()->check(first));
    driver().step();
    EXPECT_TRUE(CDlgMgr::instance()->check(second));
    driver().step();
    auto dialogs = tipDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0]->text(), "This name is too short.");
    EXPECT_EQ(dialogs[1]->text(), "This room no longer exists.");
    // With equal z-orders the order of adding decides, so the later error lies on top.
    EXPECT_EQ(dialogs[0]->zOrder(), dialogs[1]->zOrder());
    // The top one takes the tap.
    driver().tapNode(dialogs[1]->child("BG")->child("BTN_OK"));
    // Fetched again because the tap removed one of the two; the older dialog must be the one left.
    dialogs = tipDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->text(), "This name is too short.");
}

TEST_F(DialogTest, LobbyFrameLayoutCloseAndModality) {
    int behind = 0;
    buttonBehind(Vec2(60, 60), &behind);
    // Declared before the dialog, which writes to it when it closes.
    int closings = 0;
    RefPtr<ProbeDlg> dlg(ProbeDlg::create(&closings));
    scene()->addChild(dlg.get(), 2, "DLG");
    EXPECT_EQ(dlg->position(), Vec2(640, 380));
    EXPECT_EQ(dlg->background()->frameName(), "common_dlg.png");
    EXPECT_EQ(dlg->background()->position(), Vec2(0, 0));
    EXPECT_EQ(dlg->closeButton()->normalPicture(), "btn_close_dlg.png");
    EXPECT_EQ(dlg->closeButton()->position(), Vec2(498, 272));
    auto* shade = dynamic_cast<engine::ColorLayer*>(dlg->child("SHADE"));
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->opacity(), 64);
    // The shade is a child of a dialog placed away from the screen's origin, so its corner is
    // converted to world coordinates before checking that it reaches both opposite corners of the
    // 1280 by 720 screen.
    const engine::Rect covered(shade->toWorldSpace(Vec2(0, 0)).x, shade->toWorldSpace(Vec2(0, 0)).y,
                               shade->contentSize().width, shade->contentSize().height);
    EXPECT_TRUE(covered.contains(Vec2(0, 0)));
    EXPECT_TRUE(covered.contains(Vec2(1280, 720)));
    driver().step();
    driver().tap(Vec2(60, 60));
    EXPECT_EQ(behind, 0);
    driver().tapNode(dlg->closeButton());
    // One tap on the close button runs the closing hook once and takes the dialog off the scene.
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(dlg->parent(), nullptr);
    driver().tap(Vec2(60, 60));
    EXPECT_EQ(behind, 1);
}

TEST_F(DialogTest, PanelFrameShadesAndModality) {
    struct Case {
        uint8_t shade;
        bool modal;
    };
    // Sign-in panel, feedback panel, settings dialog.
    for (const Case& c : {Case{64, false}, Case{180, true}, Case{0, true}}) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.shade));
        int behind = 0;
        engine::ui::Button* b = buttonBehind(Vec2(60, 60), &behind);
        RefPtr<PanelDlg> panel(PanelDlg::create(c.shade, c.modal));
        scene()->addChild(panel.get(), 2, "PANEL");
        EXPECT_EQ(panel->background()->frameName(), "panel_dlg.png");
        EXPECT_EQ(panel->background()->position(), Vec2(640, 360));
        engine::ui::Button* close = panel->closeButton();
        EXPECT_EQ(close->normalPicture(), "btn_close_panel.png");
        EXPECT_EQ(close->anchor(), Vec2(1, 1));
        EXPECT_EQ(close->position(), Vec2(panel->background()->contentSize().width,
                                          panel->background()->contentSize().height));
        Node* shade = panel->child("SHADE");
        // A shade of 0 creates no SHADE node at all, rather than an invisible one.
        if (c.shade) {
            ASSERT_NE(shade, nullptr);
            EXPECT_EQ(shade->opacity(), c.shade);
        } else {
            EXPECT_EQ(shade, nullptr);
        }
        driver().step();
        driver().tap(Vec2(60, 60));
        // Modality does not follow from the shade: the panel with shade 64 lets the tap through,
        // while the one without a shade blocks it.
        EXPECT_EQ(behind, c.modal ? 0 : 1);
        driver().tapNode(close);
        EXPECT_EQ(panel->parent(), nullptr);
        // The button points at a counter local to this pass, and the next pass puts its own button
        // on the same spot, so this one has to go first.
        b->removeFromParent();
    }
}
