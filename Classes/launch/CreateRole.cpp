/*
 * Lets a player without a role choose a nickname and a sex, and asks the server for the role. init
 * builds the name field, the two pictures and the OK button; onOK checks the name's width and
 * sends the ask. The answer comes back as a message that update polls for each frame, and a
 * success replaces this scene by the lobby. The list's selected index is the one record of the
 * chosen sex.
 */
#include "launch/CreateRole.h"

#include "Cmd.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextField.h"
#include "launch/Launch.h"
#include "lobby/CDlgMgr.h"
#include "lobby/TipDlg.h"

using namespace engine;

namespace {

constexpr float kHolderWidth = 240;
constexpr float kHolderHeight = 270;
constexpr float kHolderGap = 72;
// Keys of the texts that errValue looks up for the tips in onOK.
constexpr int kErrNoName = 2003;
constexpr int kErrTooShort = 2005;
constexpr int kErrTooLong = 2006;

}  // namespace

CreateRole::CreateRole() = default;

Scene* CreateRole::createScene() {
    Scene* scene = Scene::create();
    scene->addChild(create(), 0, "CreateRole");
    return scene;
}

CreateRole* CreateRole::create() {
    auto* scene = make<CreateRole>();
    scene->init();
    return scene;
}

bool CreateRole::init() {
    const Size vs = Director::getInstance()->visibleSize();
    enableUpdate();
    setContentSize(vs);
    setBackground("create_role_bg.png");
    // Everything below is placed from the centre of the screen.
    const Vec2 c(vs.width / 2, vs.height / 2);

    m_nickname = ui::TextField::create(std::string(17, '-'), 48);
    m_nickname->setMaxLength(18);
    m_nickname->setColor(Rgb::orange());
    m_nickname->setBox(Size(470, 70));
    m_nickname->setPosition(c.x, c.y + 212);
    // A nickname known from the platform is filled in as a start; onOK checks it like a typed one.
    const std::string platformNick = CGameControl::instance()->platformNickname();
    if (!platformNick.empty()) m_nickname->setString(platformNick);
    addChild(m_nickname, 0, "NICKNAME");

    // Just wide enough for both holders and the gap between them: 2 * 240 + 72 = 552.
    m_sexes = ui::ListView::create(Size(kHolderWidth * 2 + kHolderGap, kHolderHeight));
    m_sexes->setDirection(ui::ScrollView::Direction::Horizontal);
    m_sexes->setTouchEnabled(true);
    m_sexes->setMargin(kHolderGap);
    m_sexes->setAnchor(0.5f, 0.5f);
    m_sexes->setPosition(c.x, c.y - 30);
    // The order matters: selectedSex reads index 0 as the girl and index 1 as the boy, so a change
    // here needs one there.
    for (const char* picture : {"sex_girl.png", "sex_boy.png"}) {
        ui::Layout* holder = ui::Layout::create(Size(kHolderWidth, kHolderHeight));
        holder->setTouchEnabled(true);
        Sprite* sex = Sprite::fromFrame(picture);
        sex->setPosition(kHolderWidth / 2, kHolderHeight / 2);
        holder->addChild(sex, 0, "SEX");
        m_sexes->pushBack(holder);
    }
    m_sexes->onSelect(
        [this](ui::ListView* sender, ui::ListView::Select event) { onClickItem(sender, event); });
    addChild(m_sexes, 0, "SEXES");

    ui::Button* ok = ui::Button::create("btn_ok.png");
    ok->setPosition(c.x, c.y - 240);
    ok->onClick([this](ui::Widget*) { onOK(); });
    addChild(ok, 0, "BTN_OK");
    return true;
}

// Moves the highlight when a selection ends. It is taken off all items first, so that at most one
// carries it, and a negative index leaves none marked.
void CreateRole::onClickItem(ui::ListView* sender, ui::ListView::Select event) {
    if (event != ui::ListView::Select::End || sender == nullptr) return;
    for (ui::Widget* item : sender->items())
        item->removeChild("HIGHLINE");
    const int index = sender->selectedIndex();
    log("On click item %d", index);
    ui::Widget* selected = index >= 0 ? sender->item(static_cast<std::size_t>(index)) : nullptr;
    if (selected == nullptr) return;
    Sprite* mark = Sprite::fromFrame("create_role_sel.png");
    mark->setPosition(selected->contentSize().width / 2, selected->contentSize().height / 2);
    selected->addChild(mark, 1, "HIGHLINE");
}

// Anything but index 1 gives 2, so with no selection made the role is female.
int CreateRole::selectedSex() const {
    return m_sexes != nullptr && m_sexes->selectedIndex() == 1 ? 1 : 2;
}

// The lead byte tells how many bytes to step over; the bytes that follow it are not checked. A
// name cut off inside a character moves i past the end, which simply ends the loop. Two three-byte
// characters give 2 + 2 = 4, the least width onOK accepts.
int CreateRole::nameWidth(const std::string& text) {
    int width = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            width += 1;
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            width += 1;
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            width += 2;
            i += 3;
        } else if ((b & 0xF8) == 0xF0) {
            width += 2;
            i += 4;
        } else {
            // A continuation byte without its lead, or an invalid lead: step one byte on, so that
            // the loop still advances.
            i += 1;
        }
    }
    return width;
}

void CreateRole::onOK() {
    CGameCfg* cfg = CGameCfg::instance();
    const std::string text = m_nickname->string();
    if (text.empty()) {
        TipDlg::create(cfg->errValue(kErrNoName));
        return;
    }
    // Both limits are inclusive: widths 4 and 20 pass, 3 and 21 bring a tip and nothing is sent.
    const int width = nameWidth(text);
    if (width < kMinWidth) {
        TipDlg::create(cfg->errValue(kErrTooShort));
    } else if (width > kMaxWidth) {
        TipDlg::create(cfg->errValue(kErrTooLong));
    } else {
        CGameControl::instance()->sendNewRoleAsk(selectedSex(), text);
    }
}

void CreateRole::update(float) {
    CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidCreateRole);
    // The dialog manager sees the message first, and one it takes goes no further here.
    if (!msg || CDlgMgr::instance()->check(msg)) return;
    // A message without an err differs from 0 too, so only an explicit 0 leads to the lobby.
    if (msg.err() != 0) return;
    Director::getInstance()->replaceScene(Launch::createLobbyScene());
    if (Launch::channel() == Launch::kChannelTencent) {
        if (auto roleid = json::u32(msg.json(), "roleid"))
            CPlatformBridge::updateBalance(static_cast<int>(*roleid));
    }
}
