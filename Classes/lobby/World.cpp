/*
 * Builds the lobby once in init() and then runs it from update(), which takes messages from the
 * kQidWorld queue, offers each to CDlgMgr first and gives the rest to dispatch(). Clicks go the
 * other way: onClickBottomItems() chooses by the widget's name, onStartPVP() by the button's
 * address, and requests leave through CGameControl. Dialogs are children found again by name. The
 * name thus keeps a second copy from opening and leads a later answer to the dialog that shows it.
 */
#include "lobby/World.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <utility>

#include "app/AppDelegate.h"
#include "config/CGameCfg.h"
#include "config/TextFormat.h"
#include "control/CGameControl.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TouchListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CAvatarLoader.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "launch/QuitGame.h"
#include "lobby/ActivityDlg.h"
#include "lobby/CChat.h"
#include "lobby/CDlgMgr.h"
#include "lobby/FeedbackPanel.h"
#include "lobby/GuideDlg.h"
#include "lobby/MyAccountDlg.h"
#include "lobby/CHorn.h"
#include "lobby/MyFriendDlg.h"
#include "lobby/MyMailDlg.h"
#include "lobby/RankDlg.h"
#include "lobby/SettingDlg.h"
#include "lobby/SignInPanel.h"
#include "lobby/TipDlg.h"
#include "lobby/TodayRichestPanel.h"
#include "room/AutoMatchPanel.h"
#include "room/CreateRoom.h"
#include "room/Room.h"
#include "store/MallDlg.h"
#include "store/MyBagDlg.h"
#include "store/MyHeroDlg.h"
#include "store/RechargeDlg.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::ListView;
using engine::ui::Text;
using engine::ui::Widget;

namespace {

// Shared by the bottom bar, the MORE pop-up and the height of the chat button above the header, so
// a change moves all three.
constexpr float kBarScale = 1.218f;
constexpr float kRowGap = 16;
constexpr float kHeaderSide = 126;
// In the header's own units. The header is a child of the scaled bar, so 78 shows as about 95 on
// the screen.
constexpr float kHeadMask = 78;
const Vec2 kHeroPlace{770, 110};
const Vec2 kRedPoint{66, 54};

std::string tip(const std::string& key) {
    return CGameCfg::instance()->tipText(key);
}

// A button on an atlas picture, named, calling `fn` with itself when clicked.
Button* makeButton(const std::string& picture, const std::string& pressed, const char* name,
                   std::function<void(Widget*)> fn) {
    Button* b = Button::create(picture, pressed);
    b->setName(name);
    b->onClick(std::move(fn));
    return b;
}

// "ui_main_hero.png" -> "ui_main_hero_s.png"
std::string pressedOf(const std::string& picture) {
    // Cuts the last four characters without looking at them, so the picture's name must end in
    // ".png".
    const std::string ext = ".png";
    return picture.substr(0, picture.size() - ext.size()) + "_s" + ext;
}

}  // namespace

World::World() = default;

engine::Scene* World::createScene() {
    engine::Scene* scene = engine::Scene::create();
    // If no world could be made the scene is still returned, only without a lobby in it.
    if (World* world = World::create()) scene->addChild(world);
    return scene;
}

World* World::create() {
    World* world = engine::make<World>();
    return world->init() ? world : nullptr;
}

bool World::init() {
    const Size vis = engine::Director::getInstance()->visibleSize();
    setContentSize(vis);

    Sprite* bg = Sprite::fromFrame("ui_main_bg.png");
    bg->setPosition(vis.width / 2, vis.height / 2);
    addChild(bg, -1);

    // The top row also makes the chat button, which is looked up and raised below, so it has to be
    // built before that step. The button ends at y = 126 * 1.218, about 153.
    buildTopRow(vis);
    buildStartList(vis);
    buildBottomBar(vis);

    // The bar's art runs to the left edge, where the player's header sits: the chat button goes
    // just above the header, to be seen and pressed.
    if (Node* button = child(kChat)) button->setPosition(0, kHeaderSide * kBarScale);
    // Made with the lobby and not at the first press of the chat button, so that
    // showWorldChatMsg() has somewhere to put lines that arrive earlier.
    CChat* chat = CChat::create();
    addChild(chat, kDialogZ, kWorldChat);

    // Any touch that ends closes the pop-up, also one that lands on a button or a list: those
    // swallow it, so the listener sits on a node drawn above the whole lobby and hears every
    // touch first, without claiming it for itself alone. The pop-up that was open when the
    // touch began is removed on the next frame, once the buttons have heard the touch end (a
    // button inside it must still be clicked, and the MORE button still closes it).
    Node* watch = Node::create();
    addChild(watch, std::numeric_limits<int>::max(), kTouchWatch);
    engine::TouchListener* taps = engine::TouchListener::create();
    taps->setSwallow(false);
    taps->onBegan = [this](engine::Touch*) {
        // Null when no pop-up is open as the touch begins. The end of that touch then closes
        // nothing, so a pop-up opened by this very press stays.
        m_moreAtTouch = child(kMore);
        return true;
    };
    taps->onEnded = [this](engine::Touch*) {
        m_moreToClose = m_moreAtTouch;
        m_moreAtTouch.reset();
    };
    engine::Director::getInstance()->input().addTouchListener(taps, watch);

    AppDelegate::playMusic();
    showOnHero(CGameControl::instance()->role().on_hero());
    if (TodayRichestPanel* richest = TodayRichestPanel::create()) addChild(richest, 1, kRichest);

    engine::KeyListener* keys = engine::KeyListener::create();
    keys->onReleased = [this](int code) {
        // One quit dialog at a time.
        if (code == engine::Key::Back) QuitGame::openOn(this);
    };
    engine::Director::getInstance()->input().addKeyListener(keys, this);

    pushMaintainNotice();
    showNoviceGuide();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return true;
}

// Sets three buttons side by side from the left edge, each one starting 16 after the last: widths
// of 90 and 100 give x = 0, 106 and 222. The rank button goes below the tallest of them. The names
// given here are what onClickBottomItems() compares.
void World::buildTopRow(const Size& vis) {
    auto click = [this](Widget* w) { onClickBottomItems(w); };
    float x = 0;
    float rowHeight = 0;
    for (auto [picture, name] :
         {std::pair{"ui_main_signin.png", kSignIn}, std::pair{"ui_main_activity.png", kActivity},
          std::pair{"enter_recharge.png", kRecharge}}) {
        Button* b = makeButton(picture, "", name, click);
        b->setAnchor(0, 1);
        b->setPosition(x, vis.height);
        addChild(b, 1);
        x += b->contentSize().width + kRowGap;
        rowHeight = std::max(rowHeight, b->contentSize().height);
    }

    Button* rank = makeButton("rank_left_stay.png", "rank_left_stay_on.png", kRank, click);
    rank->setAnchor(0, 1);
    rank->setPosition(0, vis.height - rowHeight - kRowGap);
    addChild(rank, 1);

    Button* chat = makeButton("chat_btn_show.png", "chat_btn_show_on.png", kChat, click);
    chat->setAnchor(0, 0);
    // Only a first place: init() moves the button above the header after the bar is built.
    chat->setPosition(0, 0);
    addChild(chat, 1);
}

void World::buildStartList(const Size& vis) {
    m_startList = ListView::create(Size(360, 536));
    m_startList->setName(kStartList);
    m_startList->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_startList->setClip(false);
    m_startList->setMargin(8);
    // Lets the list's opacity of 230 reach the buttons inside it as well.
    m_startList->setCascadeOpacity(true);
    m_startList->setOpacity(230);
    m_startList->setAnchor(1, 1);
    m_startList->setPosition(vis.width - 72, vis.height - 64);
    auto start = [this](Widget* w) { onStartPVP(w); };
    // The four pointers are kept because onStartPVP() tells the buttons apart by address, not by
    // name.
    m_btn1v1 = makeButton("1v1_auto_begin.png", "", "1V1", start);
    m_btn2v2 = makeButton("2v2_auto_begin.png", "", "2V2", start);
    m_btnTeam = makeButton("team_auto_begin.png", "", "TEAM", start);
    m_btnCustom = makeButton("custom_room_begin.png", "", "CUSTOM_ROOM", start);
    for (Button* b : {m_btn1v1, m_btn2v2, m_btnTeam, m_btnCustom})
        m_startList->pushBack(b);
    addChild(m_startList, 1);
}

void World::buildBottomBar(const Size& vis) {
    Sprite* bar = Sprite::fromFrame("ui_main_bottom_bg.png");
    bar->setName(kBottomBar);
    bar->setAnchor(1, 0);
    bar->setPosition(vis.width, 0);
    bar->setScale(kBarScale);
    addChild(bar, 1);
    // The bar's children are laid out in this unscaled size, and kBarScale then enlarges the bar
    // with everything on it.
    const Size bs = bar->contentSize();

    buildHeader(bar);
    buildCounter(bar, kCoins, "ico_gold.png", 54, &m_coinsText);
    buildCounter(bar, kTickets, "ico_ticket.png", 20, &m_ticketsText);
    const RoleRecord own = CGameControl::instance()->role().snapshot();  // one consistent pair
    // Has to follow the two buildCounter() calls, which set the text pointers; setCounters()
    // passes over a pointer that is still null.
    setCounters(own.coins, own.tickets);

    auto click = [this](Widget* w) { onClickBottomItems(w); };
    Button* mall = makeButton("ui_main_shop.png", "", kMall, click);
    mall->setAnchor(1, 0);
    mall->setPosition(bs.width - 16, 8);
    bar->addChild(mall, 1);

    ListView* items = ListView::create(Size(520, 90));
    items->setName(kBottomItems);
    items->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    items->setClip(false);
    // The mall button hangs by its right edge, so its left edge is its x less its width. With a
    // bar 1000 wide and a button 120 wide that is 984 - 120 = 864, and the row gets x = 328: its
    // 520 end at 848, 16 short of the button.
    items->setPosition(mall->position().x - mall->contentSize().width - 16 - 520, 0);
    for (auto [picture, name] :
         {std::pair{"ui_main_hero.png", "HERO"}, std::pair{"ui_main_bag.png", "BAG"},
          std::pair{"ui_main_friend.png", "FRIEND"}, std::pair{"ui_main_mail.png", "MAIL"},
          std::pair{"ui_main_more.png", kMore}})
        items->pushBack(makeButton(picture, pressedOf(picture), name, click));
    // Five buttons share the row evenly.
    float used = 0;
    for (Widget* w : items->items())
        used += w->contentSize().width;
    // Five buttons have four gaps between them. Widths adding up to 440 leave 80, so each gap is
    // 20; buttons wider than the row together get a gap of 0 instead of a negative one.
    items->setMargin(std::max(0.0f, (520 - used) / 4));
    bar->addChild(items, 1);
}

// Builds the player's picture, its touch area and the name plate as one node on the bar. Being a
// child of the bar, it is enlarged by kBarScale too.
void World::buildHeader(Node* bar) {
    Node* header = Node::create();
    header->setName(kHeader);
    header->setContentSize(kHeaderSide, kHeaderSide);
    header->setPosition(-16, 0);
    bar->addChild(header, 2);
    const Vec2 centre(kHeaderSide / 2, kHeaderSide / 2);

    Sprite* frame = Sprite::fromFrame("ui_main_head_frame.png");
    frame->setPosition(centre);
    header->addChild(frame, 0, "HEAD_FRAME");

    // One snapshot supplies all four values, so they belong together. The nickname and avatar
    // below are references into it, so it has to live as long as they are used.
    const RoleRecord own = CGameControl::instance()->role().snapshot();
    const unsigned roleid = own.roleid;
    const int sex = own.sex;
    const std::string& nickname = own.nickname;
    const std::string& avatar = own.avatar;

    // The round mask keeps the square picture (and a downloaded one) inside the frame.
    Sprite* mask = Sprite::fromFrame("circle_mask.png");
    if (mask->contentSize().width > 0) mask->setScale(kHeadMask / mask->contentSize().width);
    mask->setPosition(centre);
    engine::ui::ClippingNode* clip = engine::ui::ClippingNode::create(mask);
    clip->setName(kHeadClip);
    header->addChild(clip, 1);

    // A value other than 1 gets the girl's picture. The picture is scaled to the frame's full
    // width, and the mask then cuts it down to a circle of 78.
    Sprite* head = Sprite::fromFrame(sex == 1 ? "ui_main_boy.png" : "ui_main_girl.png");
    if (head->contentSize().width > 0)
        head->setScale(frame->contentSize().width / head->contentSize().width);
    head->setPosition(centre);
    clip->addChild(head, 0, kHead);
    // The downloaded picture replaces the plain one inside the head; the lobby stays alive
    // until the answer arrives.
    if (!avatar.empty()) CAvatarLoader::show(roleid, avatar, head, 255, this);

    engine::TouchListener* touch = engine::TouchListener::create();
    // The touch point is taken into the head's own space first, so the test still holds under the
    // scales of the bar and of the head.
    touch->onBegan = [head](engine::Touch* t) {
        return head->contentRect().contains(head->toNodeSpace(t->location()));
    };
    // Tested again at the release: a finger that slides off the head before lifting opens nothing.
    touch->onEnded = [this, head](engine::Touch* t) {
        if (head->contentRect().contains(head->toNodeSpace(t->location()))) openOwnCard();
    };
    engine::Director::getInstance()->input().addTouchListener(touch, head);

    Sprite* plate = Sprite::fromFrame("ui_main_nickname.png");
    // Over the lower rim of the frame, inside the screen.
    plate->setPosition(kHeaderSide / 2, plate->contentSize().height / 2);
    header->addChild(plate, 2, "NICKNAME_PLATE");
    // Kept as a member because showBagItems() rewrites it after a rename.
    m_nicknameText = Text::create(nickname, 16);
    m_nicknameText->setName(kNickname);
    m_nicknameText->setColor(engine::Rgb::white());
    m_nicknameText->setShadow(engine::Rgba(0, 0, 0, 255), Vec2(1, -1));
    m_nicknameText->setAnchor(0.5f, 0.5f);
    m_nicknameText->setPosition(plate->contentSize().width / 2, plate->contentSize().height / 2);
    plate->addChild(m_nicknameText);
}

// Builds one counter and hands its text back through `number`, for setCounters() to write to
// later. Both counters use the same child names inside, so they are told apart by the background's
// `name`.
Node* World::buildCounter(Node* bar, const char* name, const char* icon, float y, Text** number) {
    Sprite* bg = Sprite::fromFrame("ui_main_coin_bg.png");
    bg->setName(name);
    bg->setAnchor(0, 0.5f);
    bg->setPosition(210, y);
    bar->addChild(bg, 1);
    const Size s = bg->contentSize();

    Sprite* ico = Sprite::fromFrame(icon);
    ico->setScale(0.8f);
    ico->setPosition(0, s.height / 2);
    bg->addChild(ico, 1, "ICON");

    Text* text = Text::create("0", 18);
    text->setName(kNumber);
    text->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Center);
    text->setAnchor(0, 0.5f);
    text->setPosition(20, s.height / 2);
    bg->addChild(text, 2);
    *number = text;
    return bg;
}

// Puts the notice on the lobby's own queue instead of opening it here. This runs inside init(),
// when the lobby is not yet in a scene, whereas TipDlg joins the scene that is running. update()
// picks the message up later, and dispatch() opens the dialog.
void World::pushMaintainNotice() {
    CGameControl* control = CGameControl::instance();
    // Kept in a local for the whole method, since `maintain` points into its data.
    const CUIMsg info = control->launchInfo();
    const cJSON* maintain = info.getObject("maintain");
    if (!maintain) return;
    const std::string content = json::textOr(maintain, "content");
    if (content.empty()) {
        engine::log("lobby: a maintenance notice without a text, not shown");
        return;
    }
    CUIMsg msg = CGameControl::createUIMsg(uicmd::kMaintain, 0);
    msg.setText("content", content);
    control->pushUIMsg(kQidWorld, std::move(msg));
}

// Runs each time the lobby's scene becomes active, so again after a room scene on top of it is
// popped. onExit() is its counterpart: in between, update() is off and the lobby takes nothing
// from its queue.
void World::onEnter() {
    engine::Layer::onEnter();
    CHorn::instance()->reset();
    enableUpdate();
}

void World::onExit() {
    disableUpdate();
    engine::Layer::onExit();
}

// Takes at most one message a frame, so three waiting messages need three frames. The pop-up, the
// matching time and the horn come before the early returns and so are served on frames without a
// message too.
void World::update(float) {
    if (m_moreToClose) {
        // Since the touch began, the pop-up may have been closed by the MORE button or by a choice
        // in it. Only the very node that was open then is removed, so a newer pop-up under the
        // same name is left alone.
        if (child(kMore) == m_moreToClose.get()) removeMore();
        m_moreToClose.reset();
    }
    showAutoMatchSecs();
    CHorn::instance()->check();
    CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidWorld);
    if (!msg) return;
    // A message the dialog manager takes goes no further and does not reach dispatch().
    if (CDlgMgr::instance()->check(msg)) return;
    dispatch(msg);
}

void World::dispatch(const CUIMsg& msg) {
    const int cmdId = msg.getInt("cmd", -1);
    switch (cmdId) {
        case uicmd::kLeaveLobby:
            engine::Director::getInstance()->popScene();
            break;
        case uicmd::kMaintain:
            TipDlg::create(msg.getText("content"));
            break;
        case cmd::kBroadcastChat:
            showWorldChatMsg(msg);
            break;
        case cmd::kSignIn:
            showDaySignIn(msg);
            break;
        case cmd::kFastMatch:
            showAutoMatchPanel(msg);
            break;
        case cmd::kAutoMatchOK:
            // Matching is over, so its panel goes and the request to join is sent. The room scene
            // opens later, when kJoinRoom arrives.
            removeChild(kAutoMatchPanel);
            CGameControl::instance()->sendJoinRoomAsk(msg.getU32("roomid"));
            break;
        case cmd::kMailNotice:
            showRedPoint("MAIL", true);
            break;
        case cmd::kAgreeApplyFriend:
        // Both changes alter the friend list, so they share one reload.
        case cmd::kDeleteFriend:
            showAddFriend(msg);
            break;
        case cmd::kTipApplyFriend:
            showNewApplication(msg);
            break;
        case cmd::kTipOnlineFriend:
            // The rows keep their pictures until the list is next built.
            break;
        case cmd::kRecvFriendMsg:
            showNewChatMsg(msg);
            break;
        case cmd::kListMail:
            showMailItems(msg);
            break;
        case cmd::kUseItem:
            showBagItems(msg);
            break;
        case cmd::kListMallItem:
            showMallItems(msg);
            break;
        case cmd::kBuyMallItem:
            setCounters(msg.getInt("coins"), msg.getInt("tickets"));
            showTextTip(tip("mall_buy_success"));
            break;
        case cmd::kUpdateBaseData:
            showBaseData(msg);
            break;
        case cmd::kQueryRole:
            showQueryRole(msg);
            break;
        case cmd::kCreateRoom:
        case cmd::kJoinRoom:
            // The room's own data waits on the room scene's queue.
            engine::Director::getInstance()->pushScene(Room::createScene());
            break;
        case cmd::kListRankBoard:
            showRankBoard(msg);
            break;
        case cmd::kTodayRichest:
            if (auto* richest = dynamic_cast<TodayRichestPanel*>(child(kRichest)))
                richest->updateData(msg);
            break;
        default:
            engine::log("lobby: UI message %d not handled here", cmdId);
            break;
    }
}

void World::setCounters(int coins, int tickets) {
    if (m_coinsText) m_coinsText->setString(std::to_string(coins));
    if (m_ticketsText) m_ticketsText->setString(std::to_string(tickets));
}

void World::showTextTip(const std::string& text) {
    CMyAnimation* anim = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    if (!anim) return;
    addChild(anim, kPopupZ);
    anim->start();
}

// Names only what was gained: a zero or negative amount adds nothing, and with neither gained the
// text is empty. Each phrase is cut to kTipBytes by itself before its two spaces are added, so
// long coin wording cannot push out the tickets.
std::string World::gainText(int addCoins, int addTickets) {
    std::string text;
    if (addCoins > 0) text += utf8Cut(fillText(tip("add_coins"), {addCoins}), kTipBytes) + "  ";
    if (addTickets > 0)
        text += utf8Cut(fillText(tip("add_tickets"), {addTickets}), kTipBytes) + "  ";
    return text;
}

// "coins" and "tickets" are new totals and replace the numbers shown; "add_coins" and
// "add_tickets" are the change and serve only for the tip. An update without a gain is shown
// without a tip.
void World::showBaseData(const CUIMsg& msg) {
    setCounters(msg.getInt("coins"), msg.getInt("tickets"));
    const std::string text = gainText(msg.getInt("add_coins"), msg.getInt("add_tickets"));
    if (!text.empty()) showTextTip(text);
}

void World::showDaySignIn(const CUIMsg& msg) {
    auto* panel = dynamic_cast<SignInPanel*>(child(kSignInDlg));
    if (!panel) return;
    // The message counts days from 1 and the panel's cells from 0: day 3 marks cell 2, while day 0
    // gives -1 and is only logged. The reward tip is shown in either case.
    const int cell = msg.getInt("stimes") - 1;
    if (cell < 0 || cell >= kSignInDays)
        engine::log("lobby: sign-in day %d has no cell, none marked", cell + 1);
    else
        panel->showPassDay(cell);
    showTextTip(utf8Cut(fillText(tip("signin_success"), {msg.getInt("add_coins")}), kTipBytes));
}

void World::showBagItems(const CUIMsg& msg) {
    const int itemid = msg.getInt("itemid");
    // Integer division picks out ids 100 to 199, which change the hero on show and leave the bag
    // alone: 105 / 100 is 1, but the horn's 901 / 100 is 9.
    if (itemid / 100 == 1) {
        showOnHero(itemid);
        return;
    }
    auto* bag = dynamic_cast<MyBagDlg*>(child(kBagDlg));
    if (!bag) return;
    // The mere presence of "last_itemid" marks an exchange of equipment, in which nothing is used
    // up. Without it, one piece of the item is taken out of the bag.
    if (msg.has("last_itemid")) {
        bag->updateEquipment(itemid, msg.getInt("last_itemid"));
        return;
    }
    bag->eraseItem(itemid, 1);
    if (itemid == MyBagDlg::kRenameCard && m_nicknameText)
        m_nicknameText->setString(msg.getText("nickname"));
}

void World::showMallItems(const CUIMsg&) {
    if (auto* mall = dynamic_cast<MallDlg*>(child(kMall))) mall->loadItems();
}

// Serves both the start and the end of matching: a nonzero "docancel" takes the panel down. A
// start that comes while the panel is up is ignored, so the panel already there goes on.
void World::showAutoMatchPanel(const CUIMsg& msg) {
    if (msg.getInt("docancel") != 0) {
        removeChild(kAutoMatchPanel);
        return;
    }
    if (child(kAutoMatchPanel)) return;
    if (AutoMatchPanel* panel = AutoMatchPanel::create(msg.getInt("autotype")))
        addChild(panel, kQuitZ, kAutoMatchPanel);
}

void World::showAutoMatchSecs() {
    AutoMatchPanel::showAutoMatchSecs(this);
}

void World::showQueryRole(const CUIMsg& msg) {
    // Role ids are unsigned 32-bit: ids from 2^31 up are real roles too.
    const uint32_t roleid = msg.getU32("roleid");
    // A role never answered reads as an empty record.
    Common::RoleData data;
    CGameControl::instance()->queriedRole(roleid, &data);
    CRole queried;
    queried.initData(data);
    // The empty nickname is the test for a role that does not exist, as a record with no answer
    // has none.
    if (queried.nickname().empty()) {
        showTextTip(tip("not_exist_roleid"));
        return;
    }
    // A queried card replaces the card that is open, whoever it shows. openOwnCard() does the
    // reverse and leaves an open card in place.
    removeChild(kAccountDlg);
    if (MyAccountDlg* card = MyAccountDlg::create(queried, true))
        addChild(card, kPopupZ, kAccountDlg);
}

void World::openOwnCard() {
    if (child(kAccountDlg)) return;
    if (MyAccountDlg* card = MyAccountDlg::create(CGameControl::instance()->role(), false))
        addChild(card, kDialogZ, kAccountDlg);
}

// Takes the old hero away before adding the new one, so just one node carries the name kAvatar.
// init() calls it for the role's current hero, and showBagItems() when another is chosen.
void World::showOnHero(int heroId) {
    removeChild(kAvatar);
    CHero* hero = CHero::create(heroId, CGameControl::instance()->role().sex());
    hero->loadAvatarAction();
    hero->showAvatar();
    hero->setPosition(kHeroPlace);
    addChild(hero, 1, kAvatar);
}

// Puts the red dot on a button of the bottom row or takes it off. `name` must be one given in
// buildBottomBar(), such as "MAIL"; an unknown one does nothing.
void World::showRedPoint(const std::string& name, bool on) {
    Node* bar = child(kBottomBar);
    auto* items = bar ? dynamic_cast<ListView*>(bar->child(kBottomItems)) : nullptr;
    if (!items) return;
    Widget* button = nullptr;
    for (Widget* w : items->items())
        if (w->name() == name) button = w;
    if (!button) return;
    if (!on) {
        button->removeChild(kPoint);
        return;
    }
    // Repeated notices keep the one dot, so a single removal clears it.
    if (button->child(kPoint)) return;
    Sprite* point = Sprite::fromFrame("red_point.png");
    point->setPosition(kRedPoint);
    button->addChild(point, 1, kPoint);
}

void World::showRankBoard(const CUIMsg&) {
    if (auto* board = dynamic_cast<RankDlg*>(child(kRankBoard))) board->onClickTab(nullptr);
}

void World::openRankBoard() {
    if (Node* btn = child(kRank)) btn->setVisible(false);
    // A board that is still a child of the lobby is used again; otherwise one is made. Either way
    // onPopDlg() is called after it has been added.
    auto* board = dynamic_cast<RankDlg*>(child(kRankBoard));
    if (!board) {
        board = RankDlg::create();
        if (!board) return;
        addChild(board, kDialogZ, kRankBoard);
    }
    board->onPopDlg();
}

void World::openSignIn() {
    removeChild(kSignInDlg);
    // The panel judges the streak from the count and the time stamp together, so both come from
    // one snapshot.
    const RoleRecord own = CGameControl::instance()->role().snapshot();
    if (SignInPanel* panel = SignInPanel::create(own.signTimes, own.signStamp))
        addChild(panel, kDialogZ, kSignInDlg);
}

// Undoes the hiding done by openRankBoard(), as showChatBoardBtn() does for slideChatIn().
void World::showRankBoardBtn() {
    if (Node* n = child(kRank)) n->setVisible(true);
}

void World::showChatBoardBtn() {
    if (Node* n = child(kChat)) n->setVisible(true);
}

void World::showWorldChatMsg(const CUIMsg& msg) {
    if (auto* chat = dynamic_cast<CChat*>(child(kWorldChat))) chat->addChat(msg);
}

void World::slideChatIn() {
    Node* chat = child(kWorldChat);
    if (!chat) return;
    if (Node* button = child(kChat)) button->setVisible(false);
    // A slide still under way would go on moving the chat, so it is stopped before the start place
    // is set. A chat 400 wide starts at x = -400 and reaches 0 in 0.2 seconds.
    chat->stopAllActions();
    chat->setPosition(-chat->contentSize().width, 0);
    chat->setVisible(true);
    chat->runAction(engine::JumpTo::create(0.2f, Vec2(0, 0), 2, 1));
}

void World::removeMore() {
    removeChild(kMore);
}

// Carries out a press by the button's name, for the top row, the bottom row and the MORE pop-up
// alike. Several names serve twice, for the button and for the dialog it opens. An open dialog is
// left as it is, so pressing again does not stack a second one.
void World::onClickBottomItems(Widget* sender) {
    if (!sender) return;
    const std::string& name = sender->name();
    if (name == kMore) {
        // The middle of the button is handed over in world coordinates, because the pop-up is
        // placed in the lobby and not in the scaled bar.
        onShowMore(sender->toWorldSpace(
            Vec2(sender->contentSize().width / 2, sender->contentSize().height / 2)));
        return;
    }
    if (name == kRank) {
        openRankBoard();
        return;
    }
    if (name == kSignIn) {
        openSignIn();
        return;
    }
    if (name == kActivity) {
        if (!child(kActivityDlg))
            if (ActivityDlg* dlg = ActivityDlg::create()) addChild(dlg, kDialogZ, kActivityDlg);
        return;
    }
    if (name == kChat) {
        slideChatIn();
        return;
    }
    if (name == kFriendDlg) {
        if (!child(kFriendDlg))
            if (MyFriendDlg* dlg = MyFriendDlg::create()) addChild(dlg, kDialogZ, kFriendDlg);
        return;
    }
    if (name == kMailDlg) {
        if (!child(kMailDlg))
            if (MyMailDlg* dlg = MyMailDlg::create()) addChild(dlg, kDialogZ, kMailDlg);
        return;
    }
    if (name == kHeroDlg) {
        if (!child(kHeroDlg))
            if (MyHeroDlg* dlg = MyHeroDlg::create()) {
                // Filled from the role before it is added, so it does not appear empty.
                dlg->loadHero(CGameControl::instance()->role());
                addChild(dlg, kDialogZ, kHeroDlg);
            }
        return;
    }
    if (name == kBagDlg) {
        if (!child(kBagDlg))
            if (MyBagDlg* dlg = MyBagDlg::create()) addChild(dlg, kDialogZ, kBagDlg);
        return;
    }
    // kMall names both the button, which sits on the bar, and the dialog, which sits on the lobby.
    // The test below looks among the lobby's children; with the button placed there directly it
    // would find that, and the mall would not open.
    if (name == kMall) {
        if (!child(kMall))
            if (MallDlg* dlg = MallDlg::create()) {
                addChild(dlg, kDialogZ, kMall);
                // The dialog opens first and the goods are asked for afterwards. When the list
                // arrives, showMallItems() finds the dialog by name and loads it.
                CGameControl::instance()->sendListMallItem();
            }
        return;
    }
    if (name == kRecharge) {
        // This button is itself a child of the lobby, so the dialog needs a name of its own,
        // unlike the mall.
        if (!child(kRechargeDlg))
            if (RechargeDlg* dlg = RechargeDlg::create()) addChild(dlg, kDialogZ, kRechargeDlg);
        return;
    }
    // These three buttons are in the MORE pop-up, which is closed before the dialog opens, even if
    // that dialog is already there.
    if (name == kSettingDlg || name == kFeedbackDlg || name == kGuideDlg) {
        removeMore();
        if (child(name)) return;
        // The casts give the three branches one common type, which the conditional operator needs.
        Node* dlg = name == kSettingDlg    ? static_cast<Node*>(SettingDlg::create())
                    : name == kFeedbackDlg ? static_cast<Node*>(FeedbackPanel::create())
                                           : static_cast<Node*>(GuideDlg::create());
        if (dlg) addChild(dlg, kDialogZ, name);
        return;
    }
    // Each of these opens its dialog once that dialog is part of the game.
    engine::log("lobby: %s pressed (no dialog yet)", name.c_str());
}

// Starts the kind of game that belongs to the pressed button. A custom room only opens the scene
// for its settings, while ordinary 1v1, 2v2 and team presses send a request at once.
void World::onStartPVP(Widget* sender) {
    const char* what = sender == m_btn1v1      ? "1v1 matching"
                       : sender == m_btn2v2    ? "2v2 matching"
                       : sender == m_btnTeam   ? "team room"
                       : sender == m_btnCustom ? "custom room"
                                               : nullptr;
    // Past this line the sender is one of the four buttons, so the last branch below can only be
    // the team room.
    if (!what) return;
    engine::log("lobby: %s pressed", what);
    CGameControl* control = CGameControl::instance();
    // The order of the tests counts: 1v1 with a nonzero guiding() must be caught before the plain
    // 1v1 test, or a player still in the guide would be sent to ordinary matching.
    if (sender == m_btnCustom)
        engine::Director::getInstance()->pushScene(CreateRoom::createScene());
    else if (sender == m_btn1v1 && control->role().guiding() != 0)
        startGuideMatch();
    else if (sender == m_btn1v1)
        control->sendFastMatchAsk(1, false);
    else if (sender == m_btn2v2)
        control->sendFastMatchAsk(2, false);
    else
        control->sendCreateRoomAsk(3, 1, "", "", true);
}

// Works as a switch: a call with the pop-up open closes it. `p` is the middle of the MORE button
// in world coordinates.
void World::onShowMore(const Vec2& p) {
    if (child(kMore)) {
        removeMore();
        return;
    }
    Sprite* more = Sprite::fromFrame("ui_main_more_bg.png");
    // Lays the point 88.8% along the pop-up's width over the button. Of a picture 500 wide, 444
    // lie to the left and 56 to the right, before scaling.
    more->setAnchor(0.888f, 0);
    more->setPosition(p.x, 0);
    more->setScale(kBarScale);
    addChild(more, kPopupZ, kMore);
    const Size ms = more->contentSize();

    ListView* list = ListView::create(Size(450, 110));
    list->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    list->setClip(false);
    list->setMargin(8);
    list->setAnchor(0.5f, 0.5f);
    list->setPosition(ms.width / 2, ms.height / 2 + 8);
    // An empty first item that shifts the three buttons to the right within the row.
    Widget* blank = Widget::create();
    blank->setContentSize(74, 74);
    list->pushBack(blank);
    auto click = [this](Widget* w) { onClickBottomItems(w); };
    list->pushBack(makeButton("ui_main_feedback.png", "ui_main_feedback_s.png", "FEEDBACK", click));
    list->pushBack(makeButton("ui_main_set.png", "ui_main_set_s.png", "SETTING", click));
    list->pushBack(makeButton("ui_main_guide.png", "ui_main_guide_s.png", kGuideDlg, click));
    more->addChild(list, 1, "LIST");

    // Rises from the bottom edge to 12 above the middle of the button. With p.y = 50 it ends at 62
    // after a single jump 70 high.
    more->runAction(engine::JumpTo::create(0.3f, Vec2(p.x, p.y + 12), p.y + 20, 1));
}

void World::showAddFriend(const CUIMsg&) {
    if (auto* dlg = dynamic_cast<MyFriendDlg*>(child(kFriendDlg))) dlg->loadFriendItems();
}

void World::showNewApplication(const CUIMsg&) {
    if (auto* dlg = dynamic_cast<MyFriendDlg*>(child(kFriendDlg))) dlg->loadApplications();
    // The dot is set whether or not the friend dialog is open.
    showRedPoint(kFriendDlg, true);
}

void World::showNewChatMsg(const CUIMsg& msg) {
    if (auto* dlg = dynamic_cast<MyFriendDlg*>(child(kFriendDlg)))
        dlg->updateChatMsg(msg.getU32("roleid"));
}

void World::showMailItems(const CUIMsg&) {
    if (auto* dlg = dynamic_cast<MyMailDlg*>(child(kMailDlg))) dlg->loadItems();
}

// Gives an empty text when the guide has no "world_scence" section. The name must match the
// configuration letter for letter.
std::string World::guideText(const std::string& key) {
    const cJSON* section = json::object(CGameCfg::instance()->guide(), "world_scence");
    return section ? CGameCfg::strValue(section, key) : "";
}
