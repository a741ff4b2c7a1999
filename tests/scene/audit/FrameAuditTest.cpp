// Drives every scene, dialog, effect and hero the client has over the generated atlases, loaded
// by the launch scene's own preload, and lists each frame name asked for and not found.
#include <set>
#include <sstream>
#include <string>

#include "LaunchHarness.h"
#include "engine/Actions.h"
#include "engine/ui/ListView.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "launch/QuitGame.h"
#include "launch/UpgradeApk.h"
#include "proto/Cmd.h"

namespace {

// Steps enough for every animation of this audit to run through at least once.
constexpr int kLongestAnimationFrames = 400;

std::string listed(const std::set<std::string>& names) {
    std::ostringstream out;
    for (const std::string& n : names)
        out << "\n  " << n;
    return out.str();
}

// Every effect kind: the table rows, then the kinds that are not rows.
const std::vector<int>& effectKinds() {
    static const std::vector<int> kinds = [] {
        std::vector<int> k;
        for (int id = CMyAnimation::ANI_ON_SEAT_FIRST; id <= CMyAnimation::ANI_ON_SEAT_LAST; ++id)
            k.push_back(id);
        for (int id : {13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 40, 41, 46})
            k.push_back(id);
        for (int id : {CMyAnimation::kNews, CMyAnimation::kNpcPicture, CMyAnimation::kLaunchLogo,
                       CMyAnimation::kLoading, CMyAnimation::kCash, CMyAnimation::kPriceDown,
                       CMyAnimation::kHotelStay, CMyAnimation::kAngel, CMyAnimation::kPrisonLeft,
                       CMyAnimation::kDoublePrice, CMyAnimation::kTextTip})
            k.push_back(id);
        return k;
    }();
    return kinds;
}

}  // namespace

class FrameAudit : public LaunchHarness {
  protected:
    void SetUp() override {
        LaunchHarness::SetUp();
        frameCache().resetMissingFrames();
    }

    static engine::SpriteFrameCache& frameCache() {
        return engine::Director::getInstance()->frameCache();
    }

    // Launch, its preload and the login step, with the logo and the bar played out.
    void reachLogin() {
        startAll();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(reachLoginStep());
        // Every atlas of the preload made it into the frame cache.
        ASSERT_EQ(static_cast<std::size_t>(launch()->preloadIndex()),
                  launch()->preloadList().size());
        frames(kLongestAnimationFrames);
    }

    void expectNoMissingFrames(const char* where) {
        std::set<std::string> missing = frameCache().missingFrames();
        EXPECT_TRUE(missing.empty()) << missing.size() << " frame(s) asked for " << where
                                     << " and not in any atlas:" << listed(missing);
    }

    // Taps the button at `relative` below the only node named `dialog`.
    bool tapIn(const std::string& dialog, const std::string& relative) {
        std::vector<engine::Node*> all = driver.findAll(dialog);
        if (all.size() != 1) return false;
        engine::Node* n = all.front();
        std::stringstream parts(relative);
        std::string part;
        while (n != nullptr && std::getline(parts, part, '/'))
            n = n->child(part);
        if (n == nullptr) return false;
        driver.tapNode(n);
        return true;
    }
};

TEST_F(FrameAudit, LaunchAreasTipsRoleCreationLobbyAndQuitDialogs) {
    reachLogin();
    ASSERT_FALSE(HasFatalFailure());
    makeAccount("audit_known", "right", "Known");

    // The area chooser, opened and closed by a touch outside it.
    ASSERT_TRUE(driver.tap("Launch/BTN_SWITCH_AREA"));
    frames(30);
    ASSERT_NE(driver.find("Launch/AREA_POPUP"), nullptr);
    driver.tap(engine::Vec2(20, 700));
    frames(2);

    // The quit dialog over the launch scene, continued.
    driver.pressBack();
    frames(30);
    ASSERT_TRUE(driver.tap("Launch/QUIT_GAME/PANEL/BTN_CONTINUE"));
    frames(2);

    // A refused login shows a tip dialog.
    typeLogin("audit_known", "wrong");
    pressLogin();
    ASSERT_TRUE(pump([&] { return !tips().empty(); }));
    frames(60);
    ASSERT_TRUE(pressTip());
    frames(2);

    // A new account goes through role creation to the lobby.
    typeLogin("audit_new", "pw");
    pressLogin();
    ASSERT_TRUE(pump([&] { return onTop("CreateRole"); }));
    frames(kLongestAnimationFrames);
    if (auto* sexes = driver.findAs<engine::ui::ListView>("CreateRole/SEXES")) {
        for (std::size_t i = 0; i < sexes->count(); ++i) {
            driver.tapNode(sexes->item(i));
            frames(30);
        }
    }
    ASSERT_TRUE(fill("CreateRole/NICKNAME", "Auditor"));
    ASSERT_TRUE(driver.tap("CreateRole/BTN_OK"));
    ASSERT_TRUE(pump([&] { return inLobby(); }));
    frames(kLongestAnimationFrames);

    // What the lobby shows from its messages: red points, gains, a tip dialog, each hero.
    auto post = [](const std::string& json) {
        CGameControl::instance()->pushUIMsg(kQidWorld, CUIMsg::parse(json));
    };
    post("{\"cmd\":" + std::to_string(cmd::kMailNotice) + ",\"err\":0}");
    post("{\"cmd\":" + std::to_string(cmd::kTipApplyFriend) + ",\"err\":0}");
    post("{\"cmd\":" + std::to_string(cmd::kUpdateBaseData) +
         ",\"err\":0,\"coins\":9,\"tickets\":9,\"add_coins\":5,\"add_tickets\":2}");
    post("{\"cmd\":" + std::to_string(uicmd::kMaintain) + ",\"err\":0,\"content\":\"Audit\"}");
    for (int heroId = 101; heroId <= 103; ++heroId) {
        post("{\"cmd\":" + std::to_string(cmd::kUseItem) +
             ",\"err\":0,\"itemid\":" + std::to_string(heroId) + "}");
        frames(kLongestAnimationFrames);
    }
    ASSERT_TRUE(pump([&] { return !tips().empty(); }));
    ASSERT_TRUE(pressTip());
    frames(2);

    // The bottom bar's "more" popup, opened and closed.
    for (int i = 0; i < 2; ++i) {
        engine::Node* more = nullptr;
        for (engine::Node* n : driver.findAll(World::kMore))
            if (dynamic_cast<engine::ui::Widget*>(n) != nullptr) more = n;
        ASSERT_NE(more, nullptr);
        driver.tapNode(more);
        frames(60);
    }

    // The lobby's quit dialog, continued.
    driver.pressBack();
    frames(30);
    ASSERT_TRUE(tapIn(World::kQuitGame, "PANEL/BTN_CONTINUE")) << driver.dump();
    frames(2);
    EXPECT_TRUE(inLobby());

    expectNoMissingFrames("by the launch, area chooser, tips, role creation and lobby");
}

class FrameAuditUpgrade : public FrameAudit {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        c.versionCode = 2;
        c.versionForce = 0;
        c.versionContent = "Version 2: new maps.";
    }
};

TEST_F(FrameAuditUpgrade, UpgradeDialogThenTheLoginStep) {
    startAll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pump([&] { return driver.find("Launch/UPGRADE_APK") != nullptr; }));
    frames(kLongestAnimationFrames);
    ASSERT_TRUE(driver.tap("Launch/UPGRADE_APK/PANEL/BTN_CLOSE"));
    ASSERT_TRUE(reachLoginStep());
    frames(60);
    expectNoMissingFrames("by the upgrade dialog");
}

TEST_F(FrameAudit, EveryEffectKindAfterThePreload) {
    reachLogin();
    ASSERT_FALSE(HasFatalFailure());
    engine::Scene* scene = engine::Director::getInstance()->runningScene();
    ASSERT_NE(scene, nullptr);
    float x = 40;
    for (int kind : effectKinds()) {
        CMyAnimation* fx = CMyAnimation::create(kind, 3, "Audit");
        fx->setPosition(x, 360);
        x += 40;
        scene->addChild(fx, 3000);
        fx->start();
    }
    frames(kLongestAnimationFrames);
    expectNoMissingFrames("by the effects");
}

TEST_F(FrameAudit, EveryHeroInEveryFacingAndState) {
    reachLogin();
    ASSERT_FALSE(HasFatalFailure());
    engine::Scene* scene = engine::Director::getInstance()->runningScene();
    ASSERT_NE(scene, nullptr);
    for (int heroId = 101; heroId <= 103; ++heroId) {
        // Outside the board: the idle pose.
        CHero* idle = CHero::create(heroId, 1);
        scene->addChild(idle, 3000);
        idle->loadAvatarAction();
        idle->showAvatar();
        frames(kLongestAnimationFrames);

        // On the board: every facing walking and standing, marks, states and the end.
        CHero* hero = CHero::create(heroId, 1);
        scene->addChild(hero, 3000);
        hero->loadFightAction(true);
        std::string avatar;
        hero->setNickname(4711, "Auditor", avatar, 255);
        for (void (CHero::*turn)() :
             {&CHero::turnNorth, &CHero::turnSouth, &CHero::turnWest, &CHero::turnEast}) {
            (hero->*turn)();
            hero->readyWalk();
            frames(60);
            hero->showIdle();
            frames(60);
        }
        hero->showTipSeatTurn();
        hero->showSelected();
        frames(60);
        hero->hideTipSeatTurn();
        hero->hideSelected();
        for (int state = 1; state <= 12; ++state) {
            if (state == 10) {
                for (int seat = 0; seat < 4; ++seat)
                    hero->addState(state, 2, seat);
            } else {
                hero->addState(state, 2, 0);
            }
        }
        hero->inSleep();
        hero->inSWoon();
        frames(kLongestAnimationFrames);
        hero->gameover(heroId != 102);
        frames(kLongestAnimationFrames);
    }
    expectNoMissingFrames("by the heroes");
}

// The platform sign-in buttons instead of the own-account panel.
class FrameAuditChannel : public FrameAudit, public ::testing::WithParamInterface<int> {};

TEST_P(FrameAuditChannel, PlatformLoginButtons) {
    startServer();
    ASSERT_FALSE(HasFatalFailure());
    ClientOptions o;
    o.channel = GetParam();
    prepareClient(o);
    startClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(reachLoginStep());
    frames(kLongestAnimationFrames);
    ASSERT_NE(driver.find("Launch/BTN_ENTER_GAME"), nullptr);
    expectNoMissingFrames("by the platform login");
}

INSTANTIATE_TEST_SUITE_P(Channels, FrameAuditChannel, ::testing::Values(102, 103));
