/*
 * Shows a scene in which the player picks the kind of room and a map, and turns that choice into
 * one request to the server. init builds two radio pairs, a map pager and the buttons; no copy of
 * the choice is kept elsewhere, so the widgets themselves are the state and onOK reads them when
 * pressed. Sending leaves the scene standing. The answer comes back as a UI message that update
 * polls from the control core while the scene is entered, and a create-room answer that the dialog
 * manager lets through replaces this scene with the room.
 */
#include "room/CreateRoom.h"

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/KeyListener.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/PageView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "lobby/CDlgMgr.h"
#include "lobby/CHorn.h"
#include "room/Room.h"

using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::PageView;
using engine::ui::Text;
using engine::ui::Widget;

CreateRoom::CreateRoom() = default;

engine::Scene* CreateRoom::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (CreateRoom* dlg = CreateRoom::create()) scene->addChild(dlg);
    return scene;
}

CreateRoom* CreateRoom::create() {
    CreateRoom* dlg = engine::make<CreateRoom>();
    return dlg->init() ? dlg : nullptr;
}

// The layer is moved to the middle of the visible area, so child positions below are offsets from
// the centre and may be negative.
bool CreateRoom::init() {
    setName(kName);
    const Size vis = engine::Director::getInstance()->visibleSize();
    setPosition(vis.width / 2, vis.height / 2);

    Sprite* bg = Sprite::fromFrame("create_room_bg.png");
    addChild(bg, -1, "BG");

    m_1v1 = addBox(k1v1, "create_room_1v1_off.png", "create_room_1v1_on.png", -260, 0);
    m_2v2 = addBox(k2v2, "create_room_2v2_off.png", "create_room_2v2_on.png", -106, 0);
    m_unlimit =
        addBox(kUnlimit, "create_room_unlimit_off.png", "create_room_unlimit_on.png", -260, -128);
    m_limit = addBox(kLimit, "create_room_limit_off.png", "create_room_limit_on.png", -106, -128);
    // One against one and unlimited are the defaults. updateCheckBox is run by hand so that the
    // chosen boxes are closed to touch from the start; otherwise a tap could clear one and leave
    // its pair with nothing chosen.
    for (CheckBox* box : {m_1v1, m_unlimit}) {
        box->setSelected(true);
        updateCheckBox(box, true);
    }

    m_maps = PageView::create(Size(400, 300));
    m_maps->setName(kMaps);
    m_maps->setAnchor(0.5f, 0.5f);
    m_maps->setPosition(266, 12);
    // Pages are added in the order of the configured maps, one each, so a page index is also an
    // index into maps(). onMapsPageTurn and onOK both rely on this.
    for (const GameMapCfg& map : CGameCfg::instance()->maps()) {
        engine::ui::Layout* page = m_maps->addPage();
        Sprite* icon = Sprite::fromFile(map.icon);
        // A width of zero is taken as an icon that did not load. The page is added all the same,
        // which keeps page and map indices in step.
        if (icon->contentSize().width <= 0)
            engine::log("create room: no map icon %s", map.icon.c_str());
        icon->setPosition(200, 150);
        page->addChild(icon, 0, "ICON");
    }
    m_maps->onTurn([this](PageView* sender) { onMapsPageTurn(sender); });
    addChild(m_maps, 1);

    m_title = Text::create("", 36);
    m_title->setName(kMapTitle);
    m_title->setColor(engine::Rgb::white());
    m_title->setGlow(engine::Rgb(0, 0, 0));
    m_title->setAlign(engine::ui::HAlign::Center, engine::ui::VAlign::Bottom);
    m_title->setAnchor(0.5f, 0);
    m_title->setPosition(270, -136);
    addChild(m_title, 1);
    m_counter = Text::create("", 36);
    m_counter->setName(kPageCounter);
    m_counter->setColor(engine::Rgb::green());
    m_counter->setAlign(engine::ui::HAlign::Center, engine::ui::VAlign::Center);
    m_counter->setAnchor(0.5f, 0.5f);
    m_counter->setPosition(270, -174);
    addChild(m_counter, 1);
    // Fills the title and counter for the first page. It has to come after both texts exist,
    // because the handler writes to them without a check.
    onMapsPageTurn(m_maps);

    Button* ok = Button::create("btn_ok.png");
    ok->setPosition(0, -264);
    ok->onClick([this](Widget* w) { onOK(w); });
    addChild(ok, 1, kOk);
    Button* close = Button::create("btn_close_dlg.png");
    close->setPosition(vis.width / 2 - 40, vis.height / 2 - 40);
    close->onClick([this](Widget* w) { onClose(w); });
    addChild(close, 1, kClose);

    // The stand-in server keeps every room open and ignores a password, so the field stays
    // hidden rather than promise a protection that is not there; what it holds is still sent.
    m_password = engine::ui::TextField::create(CGameCfg::instance()->nameText("password"), 36);
    m_password->setName(kPassword);
    m_password->setPassword(true);
    m_password->setPosition(-130, 142);
    m_password->setVisible(false);
    addChild(m_password, 1);

    // The back key takes the same way out as the close button; onClose ignores its argument, so
    // nullptr will do.
    engine::KeyListener* keys = engine::KeyListener::create();
    keys->onReleased = [this](int code) {
        if (code == engine::Key::Back) onClose(nullptr);
    };
    engine::Director::getInstance()->input().addKeyListener(keys, this);
    return true;
}

CheckBox* CreateRoom::addBox(const char* name, const std::string& off, const std::string& on,
                             float x, float y) {
    CheckBox* box = CheckBox::create(off, on, on, on, on);
    box->setName(name);
    box->setAnchor(0, 0.5f);
    box->setPosition(x, y);
    box->onChange([this](CheckBox* sender, bool selected) { updateCheckBox(sender, selected); });
    addChild(box, 1);
    return box;
}

// Gives nullptr for a box of neither pair, and updateCheckBox then leaves everything as it is.
CheckBox* CreateRoom::partnerOf(CheckBox* box) const {
    if (box == m_1v1) return m_2v2;
    if (box == m_2v2) return m_1v1;
    if (box == m_unlimit) return m_limit;
    if (box == m_limit) return m_unlimit;
    return nullptr;
}

// Keeps exactly one box of a pair chosen. Choosing 2V2, for example, closes 2V2 to touch, clears
// 1V1 and opens 1V1 to touch again. Clearing a box ends at the first check, so it can't bounce
// back to the partner.
void CreateRoom::updateCheckBox(CheckBox* sender, bool selected) {
    if (!selected) return;
    CheckBox* other = partnerOf(sender);
    if (!other) return;
    // The chosen box holds until its partner is chosen.
    sender->setTouchEnabled(false);
    other->setSelected(false);
    other->setTouchEnabled(true);
}

// Pages count from zero and the text from one: page 0 of 5 maps reads "1 / 5". With a page beyond
// the list the title is left blank.
void CreateRoom::onMapsPageTurn(PageView* sender) {
    if (!sender) return;
    const auto& maps = CGameCfg::instance()->maps();
    const std::size_t page = sender->page();
    m_counter->setString(std::to_string(page + 1) + " / " + std::to_string(maps.size()));
    m_title->setString(page < maps.size() ? maps[page].title : "");
}

// One box of each pair is enough to read, since the other is its opposite: 2V2 gives 4 players,
// otherwise 2, and limited gives mode 2, otherwise 1.
void CreateRoom::onOK(Widget*) {
    const auto& maps = CGameCfg::instance()->maps();
    const std::size_t page = m_maps->page();
    // Also covers an empty map list, where page 0 is already out of range and maps[page] would
    // read past the end.
    if (page >= maps.size()) {
        engine::log("create room: no map on page %zu, nothing sent", page + 1);
        return;
    }
    const int playernum = m_2v2->selected() ? 4 : 2;
    const int gamemode = m_limit->selected() ? 2 : 1;
    const std::string& mapname = maps[page].id;
    engine::log("create room: playernum %d gamemode %d mapname %s", playernum, gamemode,
                mapname.c_str());
    CGameControl::instance()->sendCreateRoomAsk(playernum, gamemode, mapname, m_password->string(),
                                                false);
}

void CreateRoom::onClose(Widget*) {
    engine::Director::getInstance()->popScene();
}

void CreateRoom::onEnter() {
    engine::Layer::onEnter();
    CHorn::instance()->reset();
    enableUpdate();
}

void CreateRoom::onExit() {
    disableUpdate();
    engine::Layer::onExit();
}

// Takes at most one message a frame. The dialog manager sees it first, and what it handles goes no
// further.
void CreateRoom::update(float) {
    CHorn::instance()->check();
    CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidCreateRoom);
    if (!msg) return;
    // An error is shown there and the dialog stays for another try; an invitation opens there.
    if (CDlgMgr::instance()->check(msg)) return;
    const int cmdId = msg.getInt("cmd", -1);
    if (cmdId != cmd::kCreateRoom) {
        engine::log("create room: UI message %d not handled here", cmdId);
        return;
    }
    // Replacing rather than pushing puts the room in this scene's place on the stack, so leaving
    // the room returns to the scene below and not to this dialog.
    engine::Director::getInstance()->replaceScene(Room::createScene());
}
