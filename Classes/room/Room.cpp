/*
 * Shows a room and its four seats, and keeps them in step with what the server reports. The
 * buttons mostly just send requests; seats, markers and the host role change when the answer
 * arrives. update takes one UI message a frame, lets the dialog manager have it first and passes
 * the rest to dispatch, which picks the show method. The seat nodes carry the players as named
 * children (avatar, ready marker, host flag, info button), so these names are shared state between
 * the methods. A game start pushes the game scene on top, and onEnter resets the room when it
 * returns.
 */
#include "room/Room.h"
#include "game/GameScene.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Cmd.h"
#include "ErrCode.h"
#include "config/CGameCfg.h"
#include "config/PlainName.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/KeyListener.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "lobby/CDlgMgr.h"
#include "lobby/CHorn.h"
#include "lobby/MyAccountDlg.h"
#include "lobby/TipDlg.h"
#include "net/CClient.h"
#include "room/AutoMatchPanel.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::ListView;
using engine::ui::Text;
using engine::ui::TextField;
using engine::ui::Widget;

namespace {

// Indexed by seat number and measured from the screen centre: seats 0 and 1 are on the left, 2 and
// 3 on the right.
const Vec2 kSeatPlaces[Room::kSeatCount] = {{-428, 80}, {-168, 80}, {168, 80}, {428, 80}};
constexpr float kHeroY = 36;
const Size kChatItem{540, 40};
constexpr float kChatScroll = 0.2f;
constexpr const char* kGuideKey = "//";
constexpr float kCardRise = 20;
constexpr float kGuidePause = 1.0f;
// The head in an invite row sits at x 36: at most this wide it stays inside the row and off
// the nickname that starts at 72.
constexpr float kInviteHeadScale = 0.8f;
constexpr float kInviteHeadSide = 64;

std::string tip(const std::string& key) {
    return CGameCfg::instance()->tipText(key);
}

CGameControl* control() {
    return CGameControl::instance();
}

bool validSeat(int seat) {
    return seat >= 0 && seat < Room::kSeatCount;
}

// A seat number from a message; anything outside 0-3 is logged and not used.
bool seatOf(const CUIMsg& msg, const char* key, int* seat) {
    *seat = msg.getInt(key, -1);
    // The number is written to *seat even when it is refused, so callers must go by the result. A
    // key that is absent reads as -1 and is refused too.
    if (validSeat(*seat)) return true;
    engine::log("room: \"%s\" %d of UI message %d is not a seat, ignored", key, *seat,
                msg.getInt("cmd"));
    return false;
}

Button* makeButton(const std::string& normal, const std::string& disabled, const char* name,
                   std::function<void(Widget*)> fn) {
    Button* b = Button::create(normal, "", disabled);
    b->setName(name);
    b->onClick(std::move(fn));
    return b;
}

}  // namespace

Room::Room() = default;

engine::Scene* Room::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (Room* room = Room::create()) scene->addChild(room, 0, kName);
    return scene;
}

Room* Room::create() {
    Room* room = engine::make<Room>();
    return room->init() ? room : nullptr;
}

std::string Room::seatName(int seat) {
    return "SEAT" + std::to_string(seat);
}

// The layer sits at the screen centre, so positions here are offsets from it. Seats start out
// empty; showRoom and showRoster fill them in later.
bool Room::init() {
    const Size vis = engine::Director::getInstance()->visibleSize();
    setPosition(vis.width / 2, vis.height / 2);
    // The player counts as host until showRoom compares the seats, which matches the begin
    // pictures the button is created with below.
    m_host = true;
    m_backFromGame = false;

    Sprite* bg = Sprite::fromFrame("ui_room_bg.png");
    addChild(bg, -1, "BG");

    for (int i = 0; i < kSeatCount; ++i) {
        Sprite* s = Sprite::fromFrame("ui_room_seat.png");
        s->setPosition(kSeatPlaces[i]);
        addChild(s, 0, seatName(i));
        m_seats[i] = s;
    }

    m_title = Text::create("", 36);
    m_title->setColor(engine::Rgb::green());
    m_title->setGlow(engine::Rgb(0, 0, 0));
    m_title->setAnchor(0.5f, 0.5f);
    m_title->setPosition(0, 322);
    addChild(m_title, 1, kTitle);

    m_map = Sprite::create();
    m_map->setPosition(156, -246);
    m_map->setScale(0.7f);
    addChild(m_map, 1, kMap);
    Sprite* frame = Sprite::fromFrame("ui_room_map_frame.png");
    frame->setPosition(156, -246);
    addChild(frame, 2, kMapFrame);

    m_begin = makeButton("ui_room_btn_begin.png", "ui_room_btn_begin_dis.png", kBegin,
                         [this](Widget* w) { onBeginGame(w); });
    m_begin->setPosition(432, -194);
    addChild(m_begin, 1);

    m_inviteBtn = makeButton("ui_room_btn_invite.png", "ui_room_btn_invite_dis.png", kInvite,
                             [this](Widget* w) { onGameInvite(w); });
    m_inviteBtn->setPosition(432, -300);
    addChild(m_inviteBtn, 1);

    Button* team = makeButton("ui_room_btn_change_team.png", "", kChangeTeam,
                              [this](Widget* w) { onChangeTeam(w); });
    team->setPosition(0, -16);
    addChild(team, 1);

    Button* send =
        makeButton("ui_room_btn_send.png", "", kSend, [this](Widget* w) { onSendChatMsg(w); });
    send->setPosition(-116, -322);
    addChild(send, 1);

    Button* close =
        makeButton("btn_close_dlg.png", "", kClose, [this](Widget* w) { onCloseRoom(w); });
    close->setPosition(vis.width / 2 - 40, vis.height / 2 - 40);
    addChild(close, 1);

    m_chatList = ListView::create(Size(536, 150));
    m_chatList->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_chatList->setClip(true);
    m_chatList->setMargin(8);
    m_chatList->setAnchor(0, 1);
    m_chatList->setPosition(-546, -132);
    addChild(m_chatList, 1, kChatList);

    m_chatField = TextField::create(std::string(22, '-'), 32);
    m_chatField->setMaxLength(kChatChars);
    m_chatField->setColor(engine::Rgb::orange());
    m_chatField->setBox(Size(300, 48));
    m_chatField->setAnchor(0, 0.5f);
    m_chatField->setPosition(-520, -322);
    addChild(m_chatField, 1, kChatField);

    // The back key asks to quit just as the close button does; onCloseRoom makes no use of its
    // argument.
    engine::KeyListener* keys = engine::KeyListener::create();
    keys->onReleased = [this](int code) {
        if (code == engine::Key::Back) onCloseRoom(nullptr);
    };
    engine::Director::getInstance()->input().addKeyListener(keys, this);
    return true;
}

// Gives nullptr for a number outside 0-3 instead of reading past the array.
Node* Room::seat(int seat) const {
    return validSeat(seat) ? m_seats[seat] : nullptr;
}

// Runs when the room is first shown and again when a scene pushed over it goes away.
// m_backFromGame, set just before the game scene is pushed, tells a return from a game apart from
// the other cases.
void Room::onEnter() {
    engine::Layer::onEnter();
    enableUpdate();
    resetHorn();
    if (!m_backFromGame) return;
    // Back from a game: everybody is waiting again, the host ready as always.
    m_backFromGame = false;
    enableBegin(true);
    // An empty seat has no marker child, so the cast gives nullptr and the seat is passed over.
    // The host is recognised by the flag on the seat, not by m_host, which speaks only of this
    // player.
    for (Node* s : m_seats)
        if (auto* marker = dynamic_cast<Sprite*>(s->child(kReady)))
            marker->setFrame(s->child(kHostSeat) ? kReadyPic : kUnready);
}

void Room::onExit() {
    disableUpdate();
    engine::Layer::onExit();
}

void Room::checkHorn() {
    CHorn::instance()->check();
}

void Room::resetHorn() {
    CHorn::instance()->reset();
}

// The match clock and the horn advance every frame, whether or not a message is waiting. A message
// the dialog manager handles is not dispatched, but if it says the room no longer exists the scene
// is left as well.
void Room::update(float) {
    showAutoMatchSecs();
    checkHorn();
    CUIMsg msg = control()->checkSceneMsg(kQidRoom);
    if (!msg) return;
    // This local does not hide the namespace in err::kNoRoom below: a name in front of :: is
    // looked up only among namespaces, types and templates.
    const int err = msg.err().value_or(0);
    if (CDlgMgr::instance()->check(msg)) {
        if (err == err::kNoRoom) leave();
        return;
    }
    dispatch(msg);
}

void Room::leave() {
    // A game link of this room must not come back (it would reconnect for ever otherwise).
    control()->closeGameConn();
    engine::Director* director = engine::Director::getInstance();
    // A tip shown in this frame belongs to the scene that stays.
    engine::Scene* here = director->runningScene();
    // A scene below the running one is needed to receive the tips; with a single scene on the
    // stack they are not moved.
    if (here && director->sceneCount() >= 2) {
        engine::Scene* below = director->sceneAt(director->sceneCount() - 2);
        // The tips are gathered first because moving them changes the child list being walked. The
        // RefPtr keeps each one alive between leaving the old parent and joining the new one.
        std::vector<engine::RefPtr<Node>> tips;
        for (Node* c : here->children())
            if (dynamic_cast<TipDlg*>(c)) tips.emplace_back(c);
        for (auto& t : tips) {
            here->removeChild(t.get(), false);
            below->addChild(t.get(), TipDlg::kZOrder);
        }
    }
    director->popScene();
}

// Pushed, not replaced: the room stays underneath with its seats intact and is entered again after
// the game.
void Room::pushGameScene() {
    engine::Director::getInstance()->pushScene(GameScene::createScene());
}

void Room::dispatch(const CUIMsg& msg) {
    const int cmdId = msg.getInt("cmd", -1);
    switch (cmdId) {
        case uicmd::kGameConnStarted:
            checkGameConn(msg);
            break;
        case cmd::kFastMatch:
            showMatchPanel(msg);
            break;
        case cmd::kCreateRoom:
            showRoom(msg);
            break;
        // The search has ended, so the room is left here; nothing in this case opens the game
        // scene.
        case cmd::kAutoMatchOK:
            leave();
            break;
        case cmd::kJoinRoom:
            showRoster(msg);
            break;
        case cmd::kQuitRoom:
            showQuit(msg);
            break;
        case cmd::kChangeTeam:
            showChangeTeam(msg);
            break;
        case cmd::kRoomReady:
            showReady(msg);
            break;
        case cmd::kBeginGame:
            showBegin(msg);
            break;
        case cmd::kCancelGame:
            showCancel();
            break;
        case cmd::kRoomChat:
            addRoomChat(msg);
            break;
        case cmd::kPlayerConnect:
            showConnected(msg);
            break;
        case cmd::kEnterGame:
            // Must be set before the push, since onEnter reads it on the way back. Clearing
            // m_automatch makes the host's next begin an ordinary game start instead of another
            // search.
            m_backFromGame = true;
            m_automatch = false;
            removeChild(kAutoMatchPanel);
            pushGameScene();
            break;
        case cmd::kQueryRole:
            showQueryRole(msg);
            break;
        default:
            engine::log("room: UI message %d not handled here", cmdId);
            break;
    }
}

// Waits for the game link without blocking a frame. While it is still connecting, the same message
// is put back in the room's queue with the same id; once connected, the player-connect request
// goes out, and its answer reaches showConnected.
void Room::checkGameConn(const CUIMsg& msg) {
    const int id = msg.getInt("connid");
    const int state = CClient::instance().connectionState(id);
    if (state == CClient::kConnecting) {
        // Looked at again next frame.
        CUIMsg again = CGameControl::createUIMsg(uicmd::kGameConnStarted, err::kOk);
        again.setInt("connid", id);
        control()->pushUIMsg(kQidRoom, std::move(again));
        return;
    }
    if (state == CClient::kConnected) {
        control()->sendPlayerConnectAsk(true);
        return;
    }
    // Not retried: the markers wait for the server's cancel.
    engine::log("room: game connection %d failed (state %d)", id, state);
}

void Room::showRoom(const CUIMsg& msg) {
    m_automatch = msg.getInt("automatch") != 0;
    // The id shown is 1000 above the real one, so room 7 reads "id: 1007". The sum is made in 64
    // bits because the highest 32-bit ids would wrap round to small numbers.
    m_title->setString("id: " + std::to_string(static_cast<int64_t>(msg.getU32("roomid")) + 1000));
    // Two players use seats 0 and 2, one on each side, so 1 and 3 are locked. A larger matched
    // room holds only the own team, on seats 0 and 1, so the right side is locked. Other rooms
    // keep all four seats open.
    if (msg.getInt("playernum") == 2) {
        lockSeat(1);
        lockSeat(3);
    } else if (m_automatch) {
        lockSeat(2);
        lockSeat(3);
    }
    m_mapFile = mapIconFile(msg.getText("mapname"), "room");
    if (!m_map->setTexture(m_mapFile)) engine::log("room: no map icon %s", m_mapFile.c_str());
    // This only takes the host role away, and the begin button turns into a ready button. showQuit
    // is where the role can be gained later.
    if (msg.getInt("hostseat") != control()->role().seat()) {
        m_host = false;
        setBeginPictures(false);
    }
}

// A seat already marked as locked is left alone, so repeated calls don't stack pictures. The lock
// is drawn at 5, above avatar, marker, flag and info button, which use 1 to 4.
void Room::lockSeat(int seat) {
    if (!validSeat(seat) || m_locked[seat]) return;
    m_locked[seat] = true;
    Node* s = m_seats[seat];
    Sprite* lock = Sprite::fromFrame(kLockPic);
    const Size size = m_seats[0]->contentSize();
    lock->setPosition(size.width / 2, size.height / 2);
    s->addChild(lock, 5);
}

// Draws the players listed in the message. Seats that are not listed stay as they are, so a
// message may carry just the newcomer; emptying a seat is the work of showQuit.
void Room::showRoster(const CUIMsg& msg) {
    const cJSON* items = json::array(msg.json(), "items");
    const int hostseat = msg.getInt("hostseat", -1);
    const int myseat = msg.getInt("myseat", -1);
    const Size size = m_seats[0]->contentSize();
    for (const cJSON* item : json::items(items)) {
        const int seat = json::i32Or(item, "seat", -1);
        if (!validSeat(seat)) {
            engine::log("room: roster seat %d is not a seat, ignored", seat);
            continue;
        }
        // Keeps a player from being drawn under a lock. It depends on showRoom having locked the
        // seats before the roster arrives.
        if (m_locked[seat]) {
            engine::log("room: roster seat %d is locked in this room, ignored", seat);
            continue;
        }
        Node* s = m_seats[seat];
        // A seat listed again (a player replaced) is drawn anew rather than twice.
        for (const char* name : {kAvatar, kReady, kHostSeat, kInfo})
            s->removeChild(name);

        const uint32_t roleid = json::u32Or(item, "roleid", 0);
        CHero* hero = CHero::create(json::i32Or(item, "on_hero", 0), json::i32Or(item, "sex", 0));
        hero->loadAvatarAction();
        hero->showAvatar();
        std::string avatar = json::textOr(item, "avatar");
        hero->setNickname(roleid, json::textOr(item, "nickname"), avatar, 255);
        hero->setPosition(size.width / 2, kHeroY);
        s->addChild(hero, 1, kAvatar);

        Sprite* marker =
            Sprite::fromFrame(json::i32Or(item, "ready", 0) != 0 ? kReadyPic : kUnready);
        marker->setPosition(size.width / 2, size.height - marker->contentSize().height);
        s->addChild(marker, 2, kReady);

        if (seat == hostseat) addHostFlag(s);
        // The own seat gets no info button. Without "myseat" the value is -1, which matches no
        // seat, and every listed player gets one.
        if (seat != myseat) addInfoButton(s, roleid);
    }
    // In the tutorial this starts a chain: the begin step leads to showBegin, that to the connect
    // step and showConnected, and that to the enter step.
    if (control()->role().guiding() != 0) guideStep(GuideStep::kBegin);
}

// Does nothing if the seat already has a flag, so it can be called for a seat whose host is
// unchanged.
void Room::addHostFlag(Node* s) {
    if (s->child(kHostSeat)) return;
    Sprite* flag = Sprite::fromFrame("ui_room_master_flag.png");
    const Size size = m_seats[0]->contentSize();
    const Size fs = flag->contentSize();
    flag->setPosition(fs.width / 2, size.height - fs.height / 2);
    s->addChild(flag, 3, kHostSeat);
}

// The role id is copied into the click handler, so a button belongs to one player, not to a seat.
// The old button is removed first, or it would go on asking about the previous player.
void Room::addInfoButton(Node* s, uint32_t roleid) {
    s->removeChild(kInfo);
    Button* info = Button::create("ui_room_btn_role_info.png");
    const Size size = m_seats[0]->contentSize();
    info->setAnchor(1, 1);
    info->setPosition(size.width, size.height);
    info->onClick([roleid](Widget*) { control()->sendQueryRoleAsk(roleid); });
    s->addChild(info, 4, kInfo);
}

// Changes an existing marker and never creates one, so callers can run over all the seats and the
// empty ones are skipped.
void Room::setMarker(int seat, const char* picture) {
    if (!validSeat(seat)) return;
    if (auto* marker = dynamic_cast<Sprite*>(m_seats[seat]->child(kReady)))
        marker->setFrame(picture);
}

// Swaps pictures only; what a press does is decided by m_host in onBeginGame, so the two have to
// be changed together.
void Room::setBeginPictures(bool host) {
    if (host)
        m_begin->setPictures("ui_room_btn_begin.png", "", "ui_room_btn_begin_dis.png");
    else
        m_begin->setPictures("ui_room_btn_ready.png", "", "ui_room_btn_ready_dis.png");
}

void Room::enableBegin(bool on) {
    m_begin->setBright(on);
    m_begin->setEnabled(on);
}

// A nonzero "quit" means this player is out and the scene is left. Otherwise someone else went:
// their seat is cleared, and the host role may pass to another seat.
void Room::showQuit(const CUIMsg& msg) {
    if (msg.getInt("quit") != 0) {
        leave();
        return;
    }
    int seat;
    if (!seatOf(msg, "seat", &seat)) return;
    Node* s = m_seats[seat];
    // Takes the flag, marker, info button and any lock picture along with the avatar.
    s->removeAllChildren();
    // A locked seat keeps its lock.
    if (m_locked[seat]) {
        // The mark has to be cleared first, because lockSeat returns at once for a seat that is
        // already marked and the picture just removed would not come back.
        m_locked[seat] = false;
        lockSeat(seat);
    }
    if (msg.getInt("changeHostseat") != 0) {
        int hostseat;
        if (seatOf(msg, "hostseat", &hostseat)) {
            addHostFlag(m_seats[hostseat]);
            // The new host is shown as ready even if that player had not pressed ready, as the
            // host counts as ready in this room.
            setMarker(hostseat, kReadyPic);
            if (hostseat == msg.getInt("myseat", -1)) {
                m_host = true;
                setBeginPictures(true);
                // A player who was ready before is host now and may begin.
                enableBegin(true);
            }
        }
    }
    // In a matched room a departure also takes down the search panel.
    if (m_automatch) removeChild(kAutoMatchPanel);
}

// Moves a player's nodes from one seat to another instead of building them again, so the marker
// keeps its present picture and the host flag travels along.
void Room::showChangeTeam(const CUIMsg& msg) {
    int from, to;
    if (!seatOf(msg, "seat_from", &from) || !seatOf(msg, "seat_to", &to)) return;
    Node* src = m_seats[from];
    Node* dst = m_seats[to];
    // The source must hold a player and the target must be free and unlocked. A move onto the same
    // seat is refused as well, since the final clearing of the source would wipe the player out.
    if (from == to || !src->child(kAvatar) || dst->child(kAvatar) || m_locked[to]) {
        engine::log("room: team change %d -> %d does not fit the seats, ignored", from, to);
        return;
    }
    for (const char* name : {kAvatar, kReady, kHostSeat}) {
        // Holds the node while it has no parent; without this reference, taking it off the old
        // seat could destroy it before it is added to the new one. A name with no child, such as
        // the flag of a guest, is skipped.
        engine::RefPtr<Node> n(src->child(name));
        if (!n) continue;
        const int z = n->zOrder();
        src->removeChild(n.get(), false);
        dst->addChild(n.get(), z, name);
    }
    // What remains here is mainly the info button, which is not moved but made anew below. The
    // role comes from the control core's room record, and if that has nobody at the new seat no
    // button is added.
    src->removeAllChildren();
    if (auto* hero = dynamic_cast<CHero*>(dst->child(kAvatar))) hero->showAvatar();
    // The moved player's account card stays reachable from the new seat.
    if (!control()->room().isOwnSeat(to))
        if (auto role = control()->room().roleAt(to)) addInfoButton(dst, role->roleid());
}

void Room::showReady(const CUIMsg& msg) {
    int seat;
    if (!seatOf(msg, "seat", &seat)) return;
    setMarker(seat, kReadyPic);
    // After the own ready is confirmed the button is switched off, so it can't be sent twice. It
    // comes back on a return from a game or if this player becomes host.
    if (seat == msg.getInt("myseat", -1)) enableBegin(false);
}

// With four players every seat turns to connecting; otherwise just the even ones, 0 and 2, the two
// that showRoom leaves open in a two-player room.
void Room::showBegin(const CUIMsg& msg) {
    const bool four = msg.getInt("playernum") == 4;
    for (int s = 0; s < kSeatCount; ++s)
        if (s % 2 == 0 || four) setMarker(s, kConnecting);
    if (m_host) enableBegin(false);
    if (control()->role().guiding() != 0) guideStep(GuideStep::kConnect);
}

// Undoes showBegin: markers go back from connecting to ready, and the game link is closed so that
// the next begin starts with a new one.
void Room::showCancel() {
    for (int s = 0; s < kSeatCount; ++s)
        setMarker(s, kReadyPic);
    // Readiness is kept by the server: the host may begin again.
    if (m_host) enableBegin(true);
    textTip(this, tip("cancel_game"), true);
    control()->closeGameConn();
}

// Here "items" is a list of bare seat numbers, not objects as in the roster. An entry that is not
// a number becomes -1 and is skipped.
void Room::showConnected(const CUIMsg& msg) {
    for (const cJSON* item : json::items(json::array(msg.json(), "items"))) {
        const int seat = json::asI32(item).value_or(-1);
        if (!validSeat(seat)) {
            engine::log("room: connected seat %d is not a seat, ignored", seat);
            continue;
        }
        setMarker(seat, kConnected);
    }
    if (control()->role().guiding() != 0) guideStep(GuideStep::kEnter);
}

// Handles both answers about the search: a nonzero "docancel" takes the panel away, anything else
// puts it up.
void Room::showMatchPanel(const CUIMsg& msg) {
    if (msg.getInt("docancel") != 0) {
        removeChild(kAutoMatchPanel);
        return;
    }
    // A repeated start keeps the panel that is there, and with it the time already counted.
    if (child(kAutoMatchPanel)) return;
    // Only a team room searches from here.
    AutoMatchPanel* panel = AutoMatchPanel::create(3);
    if (!panel) return;
    const float h = engine::Director::getInstance()->visibleSize().height;
    // Half the panel's height down from the top edge: on a screen 720 high, a panel of 100 goes to
    // y 310, measured from the centre.
    panel->setPosition(0, h / 2 - panel->contentSize().height / 2);
    addChild(panel, kPanelZ, kAutoMatchPanel);
}

void Room::showAutoMatchSecs() {
    AutoMatchPanel::showAutoMatchSecs(this);
}

void Room::showQueryRole(const CUIMsg& msg) {
    const uint32_t roleid = msg.getU32("roleid");
    // A role never answered reads as an empty record.
    Common::RoleData data;
    control()->queriedRole(roleid, &data);
    CRole queried;
    queried.initData(data);
    // An empty nickname stands for a role that was not found, so a tip is shown and any card
    // already open stays.
    if (queried.nickname().empty()) {
        textTip(this, tip("not_exist_roleid"), true);
        return;
    }
    // Takes away an earlier card first, so that asking about several players in turn doesn't pile
    // cards up.
    removeChild(kAccountDlg);
    if (MyAccountDlg* card = MyAccountDlg::create(queried, true)) {
        // The card's frame stands a little above the centre of the screen, the layer's origin.
        card->setPosition(0, kCardRise);
        addChild(card, kPopupZ, kAccountDlg);
    }
}

void Room::guideStep(GuideStep step) {
    // The tutorial room has no server room: each answer the server would send is made here,
    // a second after the one before.
    once(kGuideKey, kGuidePause, [step] {
        CGameControl* c = control();
        switch (step) {
            case GuideStep::kBegin: {
                // Goes into the room's own queue, so update and dispatch treat it like a message
                // from the server. Two players are named, which makes showBegin mark seats 0 and
                // 2.
                CUIMsg begin = CGameControl::createUIMsg(cmd::kBeginGame, err::kOk);
                begin.setInt("playernum", 2);
                c->pushUIMsg(kQidRoom, std::move(begin));
                break;
            }
            case GuideStep::kConnect: {
                // Built as a complete network answer and given to the core's handler, so the
                // tutorial runs through the same decoding as a real connection. The seats are the
                // two that the begin step marked as connecting.
                Terminal::PlayerConnectRes res;
                res.add_seats(0);
                res.add_seats(2);
                cmsg m;
                m.cmd = cmd::kPlayerConnect;
                m.err = err::kOk;
                m.data = res.SerializeAsString();
                c->onPlayerConnToRes(m);
                break;
            }
            case GuideStep::kEnter:
                c->pushGuideEnterGame();
                break;
        }
    });
}

// With atOrigin the text goes to the parent's origin, which for this layer is the screen centre.
// Callers that pass a scene as parent use false and keep the position the animation came with.
void Room::textTip(Node* parent, const std::string& text, bool atOrigin) {
    CMyAnimation* anim = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    if (!anim || !parent) return;
    if (atOrigin) anim->setPosition(0, 0);
    parent->addChild(anim, kPopupZ);
    anim->start();
}

// ---- buttons ----

void Room::onBeginGame(Widget*) {
    // One button serves two roles: a guest reports ready, while the host starts the game or, in a
    // matched room, the search for opponents. The 3 is the same team search type that
    // showMatchPanel gives its panel.
    if (!m_host) {
        control()->sendRoomReadyAsk();
        return;
    }
    if (m_automatch)
        control()->sendFastMatchAsk(3, false);
    else
        control()->sendBeginGameAsk();
}

void Room::onChangeTeam(Widget*) {
    control()->sendChangeTeamAsk();
}

// Only asks. The scene goes when the answer reaches showQuit with "quit" set, so the room stays on
// screen until then.
void Room::onCloseRoom(Widget*) {
    control()->sendQuitRoomAsk();
}

void Room::onSendChatMsg(Widget*) {
    const std::string text = m_chatField->string();
    if (text.empty()) return;
    if (CGameCfg::instance()->isContainSensitive(text)) {
        // Kept in the field, so the player can change it.
        textTip(engine::Director::getInstance()->runningScene(), tip("dirty_word"), false);
        return;
    }
    control()->sendRoomChatAsk(0, text);
    // Reached only after the text was sent; both early returns above leave the field untouched.
    m_chatField->setString("");
}

void Room::addRoomChat(const CUIMsg& msg) {
    const std::string line = msg.getText("msg");
    if (line.empty()) return;
    // The list ends with an empty spacer as tall as a chat line, which keeps the newest line off
    // the lower edge. The old spacer is dropped here and a new one added at the end, so two
    // messages make three entries, not four.
    if (m_chatList->count() > 0) m_chatList->removeLast();

    Widget* item = Widget::create();
    item->setContentSize(kChatItem);
    Text* who = Text::create(msg.getText("nickname") + " (" + msg.getText("dtime") + ")", 18);
    who->setColor(engine::Rgb::green());
    who->setAnchor(0, 0.5f);
    // Each item is 40 high and holds two lines: the sender and time at 31, the message itself at
    // 9.
    who->setPosition(0, 31);
    item->addChild(who, 0, "WHO");
    Text* said = Text::create(line, 18);
    said->setColor(engine::Rgb::white());
    said->setAnchor(0, 0.5f);
    said->setPosition(0, 9);
    item->addChild(said, 0, "MSG");
    m_chatList->pushBack(item);

    Widget* spacer = Widget::create();
    spacer->setContentSize(kChatItem);
    m_chatList->pushBack(spacer);
    m_chatList->scrollToBottom(kChatScroll, true);
}

void Room::onGameInvite(Widget*) {
    // A second press while the dialog is open changes nothing, so the rows already marked as
    // invited stay that way.
    if (child(kInviteDlg)) return;
    engine::ui::Layout* dlg = engine::ui::Layout::create();
    Sprite* bg = Sprite::fromFrame("ui_room_invite_dlg_bg.png");
    dlg->addChild(bg, 0, "BG");
    // Taps on the dialog stay there instead of pressing the room's buttons under it.
    Widget* block = Widget::create();
    block->setContentSize(bg->contentSize());
    block->setAnchor(0.5f, 0.5f);
    block->setTouchEnabled(true);
    dlg->addChild(block, -1, "BLOCK");
    addChild(dlg, kPopupZ, kInviteDlg);

    Button* close =
        makeButton("btn_close_dlg.png", "", kInviteClose, [this](Widget* w) { onCloseInvite(w); });
    close->setPosition(212, 246);
    dlg->addChild(close, 2);

    ListView* list = ListView::create(Size(460, 460));
    list->setDirection(engine::ui::ScrollView::Direction::Vertical);
    list->setAnchor(0, 1);
    list->setPosition(-230, 200);
    dlg->addChild(list, 1, kInviteList);

    // A copy taken under the friend lock: the message thread may change the list meanwhile.
    for (const Friend& f : control()->role().friends()) {
        Sprite* barPic = Sprite::fromFrame("ui_room_item_bar.png");
        Widget* row = Widget::create();
        row->setContentSize(barPic->contentSize());
        barPic->setAnchor(0, 0);
        row->addChild(barPic, 0, "BAR");
        Sprite* sex = Sprite::fromFrame(f.sex == 1 ? "ui_main_boy.png" : "ui_main_girl.png");
        sex->setPosition(36, 43);
        const Size head = sex->contentSize();
        const float side = std::max(head.width, head.height);
        // The head is drawn at 0.8 unless that makes its longer side exceed 64. A side of 70 gives
        // 56 and keeps 0.8; a side of 100 would give 80, so it is scaled to 0.64 and comes out at
        // 64.
        sex->setScale(side * kInviteHeadScale > kInviteHeadSide ? kInviteHeadSide / side
                                                                : kInviteHeadScale);
        row->addChild(sex, 1, "SEX");
        Text* name = Text::create(f.nickname, 40);
        name->setAnchor(0, 0.5f);
        name->setPosition(72, 43);
        row->addChild(name, 1, "NICKNAME");
        Button* send = makeButton("ui_room_btn_send_invite.png", "ui_room_btn_send_invite_dis.png",
                                  kSendInvite, [this](Widget* w) { onItemInvite(w); });
        send->setPosition(380, 43);
        // The tag carries the role id to onItemInvite, the handler shared by all rows. An id too
        // large for an int turns negative here, and the cast back to unsigned there restores it.
        send->setTag(static_cast<int>(f.roleid));
        row->addChild(send, 2);
        row->setName(std::to_string(f.roleid));
        list->pushBack(row);
    }
}

// The button is switched off before the request is sent, so each row invites once while the dialog
// is open. Opening the dialog again builds fresh rows with working buttons.
void Room::onItemInvite(Widget* sender) {
    if (!sender) return;
    sender->setEnabled(false);
    sender->setBright(false);
    control()->sendRoomInviteAsk(static_cast<unsigned>(sender->tag()));
}

void Room::onCloseInvite(Widget*) {
    // The whole dialog is thrown away, not hidden, so the next opening reads the friend list anew.
    removeChild(kInviteDlg);
}
