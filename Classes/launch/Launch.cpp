/*
 * Takes the player from the logo to the lobby. update steps a state machine each frame: wait for
 * the entry answer, connect to the gateway, load the atlases one by one, then log in once the logo
 * has finished as well. The HTTP and texture callbacks store results or move the state on, and
 * checkLaunch acts on them in a later frame. From then on messages on the kQidLaunch queue drive
 * the scene: a sign-in leads to a login ask, and its answer pushes the lobby or role creation.
 * This scene stays underneath, which is what onLogout relies on.
 */
#include "launch/Launch.h"

#include <optional>
#include <utility>

#include "Cmd.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Director.h"
#include "engine/InstantActions.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/TouchListener.h"
#include "engine/platform/BackgroundMusic.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/CMyAnimation.h"
#include "launch/CArea.h"
#include "launch/CLoginText.h"
#include "launch/CreateRole.h"
#include "launch/QuitGame.h"
#include "launch/UpgradeApk.h"
#include "lobby/TipDlg.h"
#include "lobby/World.h"
#include "net/CClient.h"

using namespace engine;

namespace {

// Loaded on the spot in init, whereas the preload list runs over many frames; their pictures are
// there from the scene's first frame.
constexpr const char* kSyncAtlases[] = {"plist/ui/launch.plist", "plist/ui/ui_tip_dlg.plist",
                                        "plist/ui/ui_quit_game.plist"};
constexpr const char* kMusic = "music/bgm01.mp3";
// handleMsg sorts errors by these codes: kErrConnect and kErrInstaller end the game after their
// tip, kErrSignInCancelled shows nothing, and others show a tip and let the player go on.
constexpr int kErrConnect = 1002;
constexpr int kErrSignInCancelled = 1004;
constexpr int kErrInstaller = 1006;
constexpr int kErrNoCredentials = 2007;

// Role ids are unsigned 32-bit: read them through the double, not the saturating int.
}  // namespace

// The one way to the lobby for both the login answer here and CreateRole.
Scene* Launch::createLobbyScene() {
    return World::createScene();
}

Launch::Launch() = default;

Scene* Launch::createScene() {
    Scene* scene = Scene::create();
    scene->addChild(create(), 0, kName);
    return scene;
}

Launch* Launch::create() {
    auto* launch = make<Launch>();
    launch->init();
    return launch;
}

int Launch::channel() {
    return CGameCfg::intValue(CGameCfg::instance()->sys(), "channel");
}

bool Launch::init() {
    Director* director = Director::getInstance();
    const Size vs = director->visibleSize();
    setContentSize(vs);

    for (const char* atlas : kSyncAtlases) {
        if (!director->frameCache().addSpriteFramesWithFile(atlas))
            log("launch: atlas %s is missing", atlas);
    }

    // The state is reset before the update, the logo and the request are started, since all three
    // act on it.
    m_signInPending = false;
    m_entry.reset();
    m_logoFinished = false;
    m_state = kWaitEntry;
    // Lets the first loadOnePlist through; after that each finished load gives the permit back.
    m_loadPermit = true;
    m_preloadIndex = 0;
    loadPlistName();
    enableUpdate();

    addChild(ColorLayer::create(Rgba(255, 255, 255, 255), vs.width, vs.height), 0, "WHITE");
    CMyAnimation* logo = CMyAnimation::create(CMyAnimation::kLaunchLogo, 0, nullptr);
    logo->setPosition(vs.width / 2, vs.height / 2);
    // The logo is a child: its actions never outlive this scene.
    logo->addAction(CallFunc::create([this] { finishLogo(); }));
    addChild(logo, 0, "LOGO");
    logo->start();
    // The text tip template is made now, not by the first tip of a later scene.
    CMyAnimation::loadData();

    // The request's callback holds this reference, so the scene still exists when the answer
    // arrives, even if it has left the screen.
    RefPtr<Launch> self(this);

    HttpRequest request;
    request.url = CGameCfg::strValue(CGameCfg::instance()->sys(), "domain") + "/tolv_entry";
    request.method = HttpRequest::Method::Post;
    request.body = "{\"cmd\":10001,\"cid\":" + std::to_string(channel()) + "}";
    request.done = [self](const HttpResponse& response) { self->onHttpRequestCompleted(response); };
    HttpClient::getInstance()->send(std::move(request));

    KeyListener* keys = KeyListener::create();
    keys->onReleased = [this](int code) {
        if (code == Key::Back) QuitGame::openOn(this);
    };
    director->input().addKeyListener(keys, this);
    return true;
}

// The scene stays under the lobby and can be entered again. The update must then be running,
// because the queue that brings a logout is read there.
void Launch::onEnter() {
    Layout::onEnter();
    enableUpdate();
}

// Fills the list in loading order. Each entry ends in a dot, because loadOnePlist appends "png"
// for the picture and plistAsyncCallback appends "plist" for its frames. A new entry without the
// dot would not be found.
void Launch::loadPlistName() {
    m_preloadList.clear();
    for (int seat = 0; seat < 4; ++seat) {
        for (int size = 1; size <= 3; ++size) {
            // Seat 0 with size 2 gives "plist/effect/on_seat0_house_2x2.", and the two loops give
            // 12 entries.
            m_preloadList.push_back("plist/effect/on_seat" + std::to_string(seat) + "_house_" +
                                    std::to_string(size) + "x" + std::to_string(size) + ".");
        }
    }
    for (const char* name : {"house_up",
                             "house_down",
                             "longjuanfeng",
                             "on_prison",
                             "chafeng",
                             "angle",
                             "gameover_win",
                             "gameover_lose",
                             "seat_over_win",
                             "seat_over_lose",
                             "stay_hotel_rounds",
                             "magic_free_shield",
                             "magic_double_price",
                             "dun",
                             "npc_appear",
                             "seat_swoon",
                             "seat_sleep",
                             "price_up_down",
                             "item_fire_frame",
                             "panel_gotcard"}) {
        m_preloadList.push_back(std::string("plist/effect/") + name + ".");
    }
    for (int hero = 101; hero <= 103; ++hero) {
        const std::string base = "plist/hero/hero" + std::to_string(hero);
        for (const char* pose : {"_game_idle_back.", "_game_idle_front.", "_game_walk_back.",
                                 "_game_walk_front.", "_room_idle_part1.", "_room_idle_part2."}) {
            m_preloadList.push_back(base + pose);
        }
        // Hero 101 has one more part than the others: 7 entries against 6.
        if (hero == 101) m_preloadList.push_back(base + "_room_idle_part3.");
    }
    for (const char* name :
         {"plist/npc/all_npc.", "plist/dice/dice.", "plist/dice/dice201.", "plist/dice/dice202.",
          "plist/dice/dice203.", "plist/pic/pic_news.", "plist/pic/pic_npc.",
          "plist/tip/tip_seat_turn.", "plist/tip/myturn."}) {
        m_preloadList.push_back(name);
    }
    for (const char* name :
         {"create_role", "ui_main",        "ui_chat",          "ui_signin",      "ui_activity",
          "ui_rank",     "ui_create_room", "ui_room",          "ui_recv_invite", "ui_info",
          "ui_my_hero",  "ui_my_bag",      "ui_friend",        "ui_mail",        "ui_mall",
          "ui_satement", "ui_setting",     "ui_guide",         "houses",         "road_grid",
          "seat_state",  "prop_card",      "ui_procard_store", "ui_build_house", "ui_seat_panel",
          "items",       "ui_common"}) {
        m_preloadList.push_back(std::string("plist/ui/") + name + ".");
    }
}

// Just stores the parsed answer; checkLaunch acts on it at the next update. A failed request and a
// body that is not an object end the same way, in kFailed.
void Launch::onHttpRequestCompleted(const HttpResponse& response) {
    log("response code: %d", static_cast<int>(response.responseCode));
    if (response.succeeded) {
        m_entry = CEntryInfo::parse(response.body);
        if (m_entry) return;
        log("entry answer is not a JSON object (%zu bytes)", response.body.size());
    } else {
        log("error buffer: %s", response.error.c_str());
    }
    m_state = kFailed;
    // The tip takes the way through the scene's own queue, where handleMsg turns kErrConnect into
    // fatal. The cmd of 0 is there because handleMsg drops a message without one.
    CGameControl::instance()->pushUIMsg(kQidLaunch, CGameControl::createUIMsg(0, kErrConnect));
}

// One state step, then at most one message, per frame.
void Launch::update(float) {
    checkLaunch();
    CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidLaunch);
    if (msg) handleMsg(std::move(msg));
}

void Launch::checkLaunch() {
    CGameControl* control = CGameControl::instance();
    switch (m_state) {
        case kWaitEntry: {
            // The flag lets the answer be acted on once, even where the state stays kWaitEntry
            // afterwards, as it does under forced maintenance.
            if (!m_entry || m_entryActed) break;
            m_entryActed = true;
            // The control gets a copy of its own, since m_entry remains with this scene.
            control->setLaunchInfo(CUIMsg(json::clone(m_entry.get())));
            m_info = CEntryInfo(m_entry.get());
            // The client runs once per process, whatever happens to this scene.
            static bool s_started = false;
            if (!s_started) {
                s_started = true;
                control->init();
                CClient::instance().start();
            }
            // No connection is opened under forced maintenance: the state does not move on, and
            // both OK and close leave the game.
            if (m_info.maintainForced()) {
                TipDlg* dlg = TipDlg::create(m_info.maintainContent());
                dlg->okCallback = [](Node*) { CGameControl::instance()->exitGame(); };
                dlg->closeCallback = dlg->okCallback;
                m_entry.reset();
                break;
            }
            const int installed = CGameCfg::intValue(CGameCfg::instance()->sys(), "version");
            // Any difference counts, not just a higher code: with 12 installed, both 11 and 13
            // open the dialog. An answer without a version code never does.
            if (channel() != kChannelNoVersionCheck && m_info.hasVersion() &&
                m_info.versionCode() != installed) {
                addChild(UpgradeApk::create(m_info.versionContent(), m_info.versionForced()),
                         UpgradeApk::kZOrder, UpgradeApk::kName);
                m_state = kUpgrade;
                break;
            }
            connGateway();
            break;
        }
        // Polled once per frame, so that the scene keeps drawing while the connection is being
        // made.
        case kConnecting: {
            const int st = CClient::instance().connectionState(m_gateConn);
            if (st == CClient::kConnecting) break;
            if (st == CClient::kConnected) {
                m_state = kLoading;
                control->setGateConn(m_gateConn);
                // The handler captures nothing of this scene, so it can stay installed after the
                // scene is gone.
                CClient::instance().setReconnectHandler(
                    [](int id) { CGameControl::instance()->clientReconn(id); });
            } else {
                // A state that is neither connecting nor connected counts as a failed connection.
                fail(kErrConnect);
            }
            break;
        }
        case kLoading:
            loadOnePlist();
            break;
        case kUpgrade: {
            auto* dlg = dynamic_cast<UpgradeApk*>(child(UpgradeApk::kName));
            const int total = control->downloadTotal();
            // With a total of 0 there is no progress to show yet, so the dialog is left as it is.
            if (dlg != nullptr && total > 0) dlg->showProgress(control->downloadDone(), total);
            break;
        }
        default:
            break;
    }
    // The logo and the loading can finish in either order, and the later one opens the login.
    // Waiting for the logo also means that finishLogo has made the loading bar removed here.
    // Moving to kLoginStep first keeps doLogin from running again in the next frame.
    if (m_logoFinished && m_state == kLoaded) {
        removeChild("LOADING_BAR");
        m_state = kLoginStep;
        doLogin();
    }
}

// Called from kWaitEntry when no upgrade stands in the way, and also accepted in kUpgrade, so that
// the launch can go on from there. In other states it does nothing, which keeps a repeated call
// from opening a second connection.
void Launch::connGateway() {
    if (m_state != kWaitEntry && m_state != kUpgrade) return;
    if (!m_info.gatewayValid()) {
        fail(kErrConnect);
        return;
    }
    // Returns without waiting for the result; checkLaunch asks for the state of this connection id
    // in the following frames.
    m_gateConn = CClient::instance().connectTo(m_info.host().c_str(), m_info.port());
    m_state = kConnecting;
}

// Shows the error and leaves the game whichever way the tip is dismissed. The launch state is not
// touched; fail is the variant that stops the state machine too.
void Launch::fatal(int err) {
    TipDlg* dlg = TipDlg::create(CGameCfg::instance()->errValue(err));
    dlg->okCallback = [](Node*) { CGameControl::instance()->exitGame(); };
    dlg->closeCallback = dlg->okCallback;
}

void Launch::fail(int err) {
    // checkLaunch has no step for kFailed, so nothing more is connected or loaded while the tip is
    // open.
    m_state = kFailed;
    fatal(err);
}

// Runs as the logo's last action and sets up the scenery for loading and login. Loading may be
// well under way by then: the bar starts at 0% and catches up at the next finished atlas, or is
// removed at the next update if all are done.
void Launch::finishLogo() {
    m_logoFinished = true;
    const Size vs = Director::getInstance()->visibleSize();
    auto name = [](const char* key) { return CGameCfg::instance()->nameText(key); };

    Sprite* bg = Sprite::fromFrame("launch_bg.png");
    bg->setPosition(vs.width / 2, vs.height / 2);
    addChild(bg, 0, "BG");

    ColorLayer* top = ColorLayer::create(Rgba(0, 0, 0, 72), vs.width, 42);
    top->setPosition(0, vs.height - 42);
    top->setCascadeOpacity(false);  // the text on the shade stays opaque
    addChild(top, 0, "TOP_BAR");
    ui::Text* copyright = ui::Text::create(name("copyright"), 15);
    copyright->setColor(Rgb::white());
    copyright->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    copyright->setAlign(ui::HAlign::Left, ui::VAlign::Top);
    copyright->setBox(Size(vs.width, 42));
    copyright->setAnchor(0, 1);
    copyright->setPosition(0, 42);
    top->addChild(copyright, 0, "COPYRIGHT");

    ColorLayer* bottom = ColorLayer::create(Rgba(0, 0, 0, 72), vs.width, 32);
    bottom->setPosition(0, 0);
    bottom->setCascadeOpacity(false);
    addChild(bottom, 0, "BOTTOM_BAR");
    ui::Text* health = ui::Text::create(name("health_tip"), 20);
    health->setColor(Rgb::white());
    health->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    health->setAlign(ui::HAlign::Center, ui::VAlign::Bottom);
    health->setAnchor(0.5f, 0);
    health->setPosition(vs.width / 2, 4);
    bottom->addChild(health, 0, "HEALTH_TIP");

    Sprite* group = Sprite::fromFrame("launch_loading_bg.png");
    group->setPosition(vs.width / 2, vs.height / 2);
    const Size gs = group->contentSize();
    ui::LoadingBar* bar = ui::LoadingBar::create("launch_loading_bar.png");
    bar->setFromLeft();
    bar->setAnchor(0, 0);
    bar->setPosition(0, 0);
    group->addChild(bar, 0, "BAR");
    // Starts as a copy of the health tip to take over its colour and shadow; size, alignment,
    // place and text are set anew.
    ui::Text* num = health->copy();
    num->setFontSize(36);
    num->setAlign(ui::HAlign::Center, ui::VAlign::Center);
    num->setAnchor(0.5f, 0.5f);
    num->setPosition(gs.width / 2, gs.height / 2);
    num->setString("0%");
    // updateLoadingBar finds the bar and the number by these names, and checkLaunch removes the
    // group by its own.
    group->addChild(num, 1, "NUM");
    addChild(group, 100, "LOADING_BAR");
}

// Called every frame while loading, but starts a picture only when the permit is there, so one
// load runs at a time. m_preloadIndex must stay put until the callback, which uses it to find the
// plist that belongs to the picture.
void Launch::loadOnePlist() {
    if (!m_loadPermit || m_preloadIndex >= static_cast<int>(m_preloadList.size())) return;
    m_loadPermit = false;
    // The entry "plist/dice/dice." gives "plist/dice/dice.png" here and "plist/dice/dice.plist" in
    // the callback.
    const std::string file = m_preloadList[m_preloadIndex] + "png";
    // Held by the callback, so that the scene outlives a load that is still running.
    RefPtr<Launch> self(this);
    Director::getInstance()->textureCache().addImageAsync(
        file, [self](Texture* texture) { self->plistAsyncCallback(texture); });
    log("png[%d %s]", m_preloadIndex, file.c_str());
}

// Registers the frames of the loaded picture and lets the next load start. A missing picture or
// plist is logged and counted like a loaded one; otherwise the bar would stop there and the login
// would never open.
void Launch::plistAsyncCallback(Texture* texture) {
    if (m_preloadIndex >= static_cast<int>(m_preloadList.size())) return;
    const std::string plist = m_preloadList[m_preloadIndex] + "plist";
    if (texture == nullptr ||
        !Director::getInstance()->frameCache().addSpriteFramesWithFile(plist, texture)) {
        log("plist[%d %s] not loaded", m_preloadIndex, plist.c_str());
    } else {
        log("plist[%d %s] %s", m_preloadIndex, plist.c_str(), texture->description().c_str());
    }
    ++m_preloadIndex;
    // After the last entry the permit is not given back. The state moves to kLoaded instead, and
    // checkLaunch takes over from there.
    if (m_preloadIndex < static_cast<int>(m_preloadList.size())) {
        m_loadPermit = true;
    } else {
        CMyAnimation::loadGameScenePlist();
        BackgroundMusic::getInstance()->preload(kMusic);
        m_state = kLoaded;
    }
    updateLoadingBar();
}

// Does nothing before finishLogo has made the bar or after checkLaunch has removed it. Loading
// goes on without it in the meantime.
void Launch::updateLoadingBar() {
    Node* group = child("LOADING_BAR");
    if (group == nullptr || m_preloadList.empty()) return;
    // Whole percent, rounded down: with the 87 entries of the list, 43 done give 4300 / 87 = 49,
    // and 100 is reached only with the last one.
    const int percent = m_preloadIndex * 100 / static_cast<int>(m_preloadList.size());
    if (auto* bar = dynamic_cast<ui::LoadingBar*>(group->child("BAR"))) bar->setPercent(percent);
    if (auto* num = dynamic_cast<ui::Text*>(group->child("NUM"))) {
        num->setString(std::to_string(percent) + "% " + CGameCfg::instance()->nameText("loading"));
    }
}

// ---- login step ----

void Launch::doLogin() {
    const int ch = channel();
    if (ch == kChannelOwn) {
        officialLogin();
    } else {
        platformLogin(ch);
    }

    // A platform login with a stored choice has already started its sign-in at this point. The
    // area is still set in time, because the sign-in's answer is handled from the queue and only
    // then is m_areaId read.
    const int lastArea = KvStore::getInstance()->getInt("LAST_AREA", 0);
    m_areaId = 0;
    m_areaName.clear();
    // When no area fits, the id stays 0 and the name empty until the player picks one in the
    // chooser.
    if (const CEntryInfo::Area* area = m_info.pickArea(lastArea)) {
        m_areaId = area->id;
        m_areaName = area->name;
    }

    const Size vs = Director::getInstance()->visibleSize();
    ui::Text* current = ui::Text::create(m_areaName, 24);
    current->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    current->setAlign(ui::HAlign::Right, ui::VAlign::Center);
    current->setAnchor(1, 0.5f);
    current->setPosition(vs.width / 2 - 8, 64);
    addChild(current, 0, "CUR_AREA");

    ui::Button* change = ui::Button::create("btn_switch_area.png");
    change->setAnchor(0, 0.5f);
    change->setPosition(vs.width / 2 + 8, 64);
    change->setTitle(CGameCfg::instance()->nameText("switch_area"), 22);
    change->title()->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    change->onClick([this](ui::Widget*) { addChild(CArea::create(this), 0, CArea::kName); });
    addChild(change, 0, "BTN_SWITCH_AREA");
}

// Affects the next login alone: m_areaId is read when a login text is built. The choice is not
// stored until a login succeeds. A null name counts as empty.
void Launch::changeArea(int id, const char* name) {
    m_areaId = id;
    m_areaName = name != nullptr ? name : "";
    if (auto* current = dynamic_cast<ui::Text*>(child("CUR_AREA"))) current->setString(m_areaName);
}

void Launch::officialLogin() {
    // The panel is not taken away after a login, so on a logout it is still there and this call
    // leaves it and its fields alone.
    if (child("LOGIN_PANEL") != nullptr) return;
    const Size vs = Director::getInstance()->visibleSize();
    CGameCfg* cfg = CGameCfg::instance();

    Sprite* panel = Sprite::fromFrame("ui_login_panel.png");
    panel->setAnchor(1, 0.5f);
    panel->setPosition(vs.width - 16, vs.height / 2);
    addChild(panel, 0, "LOGIN_PANEL");
    const Size ps = panel->contentSize();

    // Makes a field of the panel. The names given here are the ones by which sendOfficialLogin
    // finds the fields again.
    auto field = [&](const char* placeholder, float y, const char* fieldName) {
        ui::TextField* f = ui::TextField::create(cfg->nameText(placeholder), 48);
        f->setMaxLength(32);
        f->setColor(Rgb::white());
        f->setBox(Size(420, 78));
        f->setAnchor(0, 0.5f);
        f->setPosition(48, y);
        panel->addChild(f, 0, fieldName);
        return f;
    };
    ui::TextField* usr = field("usr", 426, "USR");
    usr->setString(KvStore::getInstance()->getString("LAST_USER", ""));
    ui::TextField* pw = field("pw", 310, "PW");
    pw->setPassword(true);

    ui::Button* ok = ui::Button::create("ui_login_ok.png");
    ok->setPosition(ps.width / 2, 156);
    ok->onClick([this](ui::Widget*) { sendOfficialLogin(); });
    panel->addChild(ok, 0, "BTN_LOGIN");

    ui::Button* reg = ui::Button::create("ui_login_line.png");
    reg->setContentSize(Size(326, 40));
    reg->setPosition(ps.width / 2, 58);
    reg->setTitle(cfg->nameText("reg"), 32, Rgb(209, 209, 230));
    reg->title()->setAnchor(0.5f, 0);
    reg->title()->setPosition(326 / 2.0f, 6);
    panel->addChild(reg, 0, "BTN_REG");
}

// Reads both fields at the moment of the click. An empty one brings a tip and nothing is sent.
void Launch::sendOfficialLogin() {
    Node* panel = child("LOGIN_PANEL");
    if (panel == nullptr) return;
    auto* usr = dynamic_cast<ui::TextField*>(panel->child("USR"));
    auto* pw = dynamic_cast<ui::TextField*>(panel->child("PW"));
    if (usr == nullptr || pw == nullptr) return;
    const std::string name = usr->string();
    const std::string password = pw->string();
    if (name.empty() || password.empty()) {
        TipDlg::create(CGameCfg::instance()->errValue(kErrNoCredentials));
        return;
    }
    sendLogin(CLoginText::official(m_areaId, name, password));
    // Stored on sending, not on success, so that officialLogin fills the name in next time even
    // after a refused login. Only the name goes into the store.
    KvStore::getInstance()->setString("LAST_USER", name);
}

// Handles all that waits in the queue, not just one message as update does. A platform sign-in
// among them calls sendLogin, which drains again, so the calls can nest.
void Launch::drainQueue() {
    while (CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidLaunch)) {
        handleMsg(std::move(msg));
    }
}

void Launch::sendLogin(const std::string& text) {
    // Must come before the flag is set: with no login awaited, an old login answer in the queue is
    // released by handleMsg. The other way round it would pass for the answer to this login.
    drainQueue();
    m_loginAwaited = true;
    CGameControl::instance()->sendLoginAsk(text, false, true);
}

// Shows the platform's enter buttons, two for Tencent and one for other channels. The list is
// added under one name whatever it holds, so that one removeChild clears it.
void Launch::platformLogin(int ch) {
    const Size vs = Director::getInstance()->visibleSize();
    ui::ListView* list = ui::ListView::create();
    list->setDirection(ui::ScrollView::Direction::Horizontal);
    list->setMargin(48);
    list->setAnchor(0.5f, 0.5f);
    list->setPosition(vs.width / 2, vs.height / 5);
    addChild(list, 0, "BTN_ENTER_GAME");

    auto button = [this](const char* picture, const char* buttonName) {
        ui::Button* b = ui::Button::create(picture);
        b->setName(buttonName);
        // The button's name doubles as the platform name: signIn passes it to the bridge and keeps
        // it for the store.
        b->onClick([this](ui::Widget* sender) { signIn(sender->name()); });
        return b;
    };
    if (ch == kChannelTencent) {
        const std::string stored = KvStore::getInstance()->getString("TENCENT_LOGIN", "");
        // A choice kept from an earlier sign-in is used at once, and the list stays without
        // buttons.
        if (!stored.empty()) {
            signIn(stored);
            return;
        }
        ui::Button* qq = button("enter_game_qq.png", "qq_m");
        ui::Button* wx = button("enter_game_wx.png", "wechat");
        list->pushBack(qq);
        list->pushBack(wx);
        // The list is anchored at its centre, so its size has to match its content to sit in the
        // middle. Two buttons 200 wide with the margin of 48 make 448.
        list->setContentSize(
            Size(qq->contentSize().width + wx->contentSize().width + 48, qq->contentSize().height));
    } else {
        ui::Button* enter = button("enter_game.png", "");
        list->pushBack(enter);
        list->setContentSize(enter->contentSize());
    }
}

// Brings the login back after the player has logged out. Outside Tencent a successful sign-in
// leaves both the pending flag and the button in place, so for platform channels both are cleared
// before platformLogin runs; with the flag still set, signIn would return at once.
void Launch::onLogout() {
    const int ch = channel();
    // Own accounts log in again on their panel, still under the lobby that was popped.
    if (ch == kChannelOwn) {
        officialLogin();
        return;
    }
    // A platform build signs in anew: the old button and a sign-in left waiting go.
    m_signInPending = false;
    removeChild("BTN_ENTER_GAME");
    platformLogin(ch);
}

// Lets one sign-in run at a time, so repeated taps do nothing. The flag falls on a sign-in error,
// on a Tencent success and on a logout.
void Launch::signIn(const std::string& buttonName) {
    if (m_signInPending) return;
    m_signInPending = true;
    m_platformName = buttonName;
    CPlatformBridge::cppSignIn(buttonName);
}

// The order of the checks matters. Messages without cmd or err go first, then login answers nobody
// waits for, so that even their errors show no tip. Errors come next, and the switch sees only
// messages with err 0.
void Launch::handleMsg(CUIMsg msg) {
    const std::optional<int> cmdItem = msg.cmd();
    const std::optional<int> errItem = msg.err();
    if (!cmdItem || !errItem) {
        log("launch: UI message without a numeric cmd and err, dropped");
        return;
    }
    const int cmdId = *cmdItem;
    const int err = *errItem;

    if (cmdId == cmd::kLogin) {
        if (!m_loginAwaited) {
            // A reconnect's answer, or one that came while another scene ran.
            log("launch: login answer that no login of this scene asked for, released");
            return;
        }
        // Cleared for a refused login as well; the next try sets it again in sendLogin.
        m_loginAwaited = false;
    }

    if (err != 0) {
        // Done before the check for a cancelled sign-in, so that the player can tap the button
        // again after cancelling.
        if (cmdId == uicmd::kPlatformSignIn) m_signInPending = false;
        if (err == kErrSignInCancelled) return;
        if (err == kErrConnect || err == kErrInstaller) {
            fatal(err);
        } else {
            TipDlg::create(CGameCfg::instance()->errValue(err));
        }
        return;
    }

    switch (cmdId) {
        case uicmd::kInstaller:
            // Without an open upgrade dialog the message has no effect.
            if (auto* dlg = dynamic_cast<UpgradeApk*>(child(UpgradeApk::kName)))
                dlg->showVerifying();
            break;
        case uicmd::kPlatformSignIn:
            onPlatformSignedIn(msg);
            break;
        case uicmd::kLogout:
            onLogout();
            break;
        case cmd::kLogin:
            onLoginAnswer(msg, err);
            break;
        default:
            break;
    }
}

// Turns a platform sign-in into a gateway login. The "platform" value is taken from the message
// for Tencent alone; for other channels it is null, and the login text leaves the key out.
void Launch::onPlatformSignedIn(const CUIMsg& msg) {
    const int ch = channel();
    const cJSON* platform = ch == kChannelTencent ? json::get(msg.json(), "platform") : nullptr;
    const std::string text = CLoginText::platform(m_areaId, ch, msg.getText("openid"), platform);
    if (ch == kChannelTencent) {
        m_signInPending = false;
        removeChild("BTN_ENTER_GAME");
        // Kept after a successful sign-in only, so that platformLogin can skip the buttons next
        // time.
        KvStore::getInstance()->setString("TENCENT_LOGIN", m_platformName);
    }
    sendLogin(text);
}

// Reached with err 0 alone. A role id of 0 means that the account has no role yet and leads to
// role creation. Either scene is pushed, not swapped in, so this one is still there to log in
// again after a logout.
void Launch::onLoginAnswer(const CUIMsg& msg, int) {
    const uint32_t roleid = msg.getU32("roleid");
    Director* director = Director::getInstance();
    if (roleid != 0) {
        director->pushScene(createLobbyScene());
        if (channel() == kChannelTencent) CPlatformBridge::updateBalance(static_cast<int>(roleid));
    } else {
        director->pushScene(CreateRole::createScene());
    }
    // Written once the login has succeeded, for doLogin to preselect the area at the next launch.
    KvStore::getInstance()->setInt("LAST_AREA", m_areaId);
    CGameControl::instance()->role().setArea(m_areaId);
}
