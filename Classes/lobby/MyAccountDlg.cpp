/*
 * Builds a player's profile in one pass from the CRole it is given. The static helpers turn raw
 * numbers into a title level, a bar percentage and a win rate, and the results are written into
 * texts and pictures that are not refreshed here afterwards. For another player init() also
 * consults the own role in CGameControl and adds a button that sends a friend request.
 */
#include "lobby/MyAccountDlg.h"

#include <algorithm>
#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Sprite.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/Text.h"
#include "game/CAvatarLoader.h"
#include "game/CMyAnimation.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Text;

namespace {

constexpr float kHeadSide = 128;
constexpr int kTipZ = 100;

Text* label(const std::string& text, int size, const engine::Rgb& color) {
    Text* t = Text::create(text, size);
    t->setColor(color);
    t->setAnchor(0, 0.5f);
    return t;
}

}  // namespace

MyAccountDlg::MyAccountDlg() = default;

MyAccountDlg* MyAccountDlg::create(CRole& role, bool other) {
    MyAccountDlg* dlg = engine::make<MyAccountDlg>();
    return dlg->init(role, other) ? dlg : nullptr;
}

// Each limit already belongs to the next level: 199 gives 1, 200 gives 2, and 2500 or more gives
// 6. Negative ranks give 1. The result becomes part of a picture name, so a new level needs its
// title_lev picture.
int MyAccountDlg::titleLevel(int rank) {
    if (rank < 200) return 1;
    if (rank < 600) return 2;
    if (rank < 1200) return 3;
    if (rank < 2000) return 4;
    if (rank < 2500) return 5;
    return 6;
}

float MyAccountDlg::expPercent(int exp, int levExp) {
    // Avoids dividing by zero when no experience target is set; the bar is then empty.
    if (levExp <= 0) return 0;
    // Converted to float before multiplying, so a large exp cannot overflow an int. 30 of 120
    // gives 25, and 150 of 100 is held at 100.
    return std::clamp(static_cast<float>(exp) * 100.0f / static_cast<float>(levExp), 0.0f, 100.0f);
}

std::string MyAccountDlg::winRate(int win, int lose) {
    // Widened before adding, so two large int counts cannot overflow.
    const long long games = static_cast<long long>(win) + lose;
    if (games <= 0) return "0%";
    // The cast cuts the fraction off: 2 wins and 1 loss are 66.67 and show "66%", and 100% appears
    // only without a loss.
    return std::to_string(static_cast<long long>(win * 100.0 / static_cast<double>(games))) + "%";
}

bool MyAccountDlg::init(CRole& role, bool other) {
    if (!initFrame()) return false;
    CGameCfg* cfg = CGameCfg::instance();
    const uint32_t roleid = role.roleid();

    Sprite* attrs = Sprite::fromFrame("ui_info_atrr_frame.png");
    attrs->setPosition(-26, -70);
    addChild(attrs, 0, "ATTR_FRAME");

    // Picture: the sex picture in the head frame, under a round mask; the avatar over it.
    const Vec2 head(-300, 148);
    Sprite* mask = Sprite::fromFrame("circle_mask.png");
    // Scaled by width to kHeadSide, so a mask 256 wide gets 0.5. A picture without a width keeps
    // its scale instead of dividing by zero.
    if (mask->contentSize().width > 0) mask->setScale(kHeadSide / mask->contentSize().width);
    mask->setPosition(head);
    engine::ui::ClippingNode* clip = engine::ui::ClippingNode::create(mask);
    clip->setName("HEAD_CLIP");
    addChild(clip, 1);
    // Only the value 1 selects the boy; every other value shows the girl, here and for the icon
    // beside the name.
    Sprite* face = Sprite::fromFrame(role.sex() == 1 ? "ui_main_boy.png" : "ui_main_girl.png");
    if (face->contentSize().width > 0) face->setScale(kHeadSide / face->contentSize().width);
    // The clip node is never moved from the dialog's origin, so the face, the mask and the head
    // frame can share the same coordinates.
    face->setPosition(head);
    clip->addChild(face, 0, "HEAD");
    const std::string avatar = role.avatar();
    // Without an avatar the sex picture simply remains.
    if (!avatar.empty()) CAvatarLoader::show(roleid, avatar, face, 255, this);
    Sprite* frame = Sprite::fromFrame("ui_info_head_frame.png");
    frame->setPosition(head);
    addChild(frame, 2, "HEAD_FRAME");

    Sprite* plate = Sprite::fromFrame("ui_info_nickname_frame.png");
    plate->setAnchor(0, 0.5f);
    plate->setPosition(-210, 196);
    addChild(plate, 1, "NICKNAME_FRAME");
    Text* nick = label(role.nickname(), 32, engine::Rgb::white());
    nick->setName("NICKNAME");
    nick->setShadow(engine::Rgba(0, 0, 0, 255), Vec2(1, -1));
    nick->setPosition(12, plate->contentSize().height / 2);
    plate->addChild(nick, 1);
    Sprite* sexIcon = Sprite::fromFrame(role.sex() == 1 ? "icon_boy.png" : "icon_girl.png");
    sexIcon->setAnchor(0, 0.5f);
    // The plate's children count from its lower left corner, so this x puts the icon 8 points
    // beyond its right edge.
    sexIcon->setPosition(plate->contentSize().width + 8, plate->contentSize().height / 2);
    plate->addChild(sexIcon, 1, "SEX");

    Sprite* lev = Sprite::fromFrame("ui_info_lev.png");
    lev->setAnchor(0, 0.5f);
    lev->setPosition(-210, 140);
    addChild(lev, 1, "LEV");
    Text* levText = label(std::to_string(role.level()), 28, engine::Rgb::green());
    levText->setName("VALUE");
    levText->setPosition(lev->contentSize().width + 6, lev->contentSize().height / 2);
    lev->addChild(levText, 1);

    Sprite* expBg = Sprite::fromFrame("ui_info_exp_bg.png");
    expBg->setAnchor(0, 0.5f);
    expBg->setPosition(-110, 140);
    addChild(expBg, 1, "EXP_BG");
    m_exp =
        engine::ui::LoadingBar::create("ui_info_exp.png", expPercent(role.exp(), role.lev_exp()));
    m_exp->setName("EXP");
    m_exp->setPosition(expBg->contentSize().width / 2, expBg->contentSize().height / 2);
    expBg->addChild(m_exp, 1);
    Text* expText =
        Text::create(std::to_string(role.exp()) + "/" + std::to_string(role.lev_exp()), 24);
    expText->setName("EXP_TEXT");
    expText->setAnchor(0.5f, 0.5f);
    expText->setPosition(expBg->contentSize().width / 2, expBg->contentSize().height / 2);
    expBg->addChild(expText, 2);

    Sprite* idBar = Sprite::fromFrame("ui_info_id_bar.png");
    idBar->setAnchor(0, 0.5f);
    idBar->setPosition(-210, 90);
    addChild(idBar, 1, "ID_BAR");
    Text* id = label("ID: " + std::to_string(roleid), 18, engine::Rgb::white());
    id->setName("ID");
    id->setPosition(10, idBar->contentSize().height / 2);
    idBar->addChild(id, 1);

    struct Row {
        const char* key;
        float x, y;
        std::string value;
    };
    const int win = role.win();
    const int lose = role.lose();
    const Row rows[] = {
        {"luckv", -300, -18, " +" + std::to_string(role.luckv())},
        {"cashpct", -300, -70, " +" + std::to_string(role.cashpct()) + "%"},
        {"wealth", -300, -122, " " + std::to_string(role.wealth())},
        {"games", 48, -18, " " + std::to_string(static_cast<long long>(win) + lose)},
        {"winrate", 48, -70, " " + winRate(win, lose)},
        {"day_wealth", 48, -122, " " + std::to_string(role.day_wealth())},
    };
    for (const Row& r : rows) {
        Text* key = label(cfg->nameText(r.key), 30, engine::Rgb::white());
        key->setGlow(engine::Rgb::black());
        key->setName(std::string("ROW_") + r.key);
        key->setPosition(r.x, r.y);
        addChild(key, 1);
        Text* value = label(r.value, 30, engine::Rgb::white());
        value->setGlow(engine::Rgb::black());
        value->setName("VALUE");
        // The value hangs on its label and starts where the label ends, so it follows a label text
        // of any length.
        value->setPosition(key->contentSize().width, key->contentSize().height / 2);
        key->addChild(value);
    }

    Sprite* titleFrame = Sprite::fromFrame("ui_info_title_frame.png");
    titleFrame->setPosition(-260, -240);
    addChild(titleFrame, 1, "TITLE_FRAME");
    // A rank of 700 is level 3 and shows title_lev3.png.
    Sprite* title =
        Sprite::fromFrame("title_lev" + std::to_string(titleLevel(role.rank())) + ".png");
    title->setPosition(titleFrame->contentSize().width / 2, titleFrame->contentSize().height / 2);
    titleFrame->addChild(title, 1, "TITLE");

    const uint32_t own = CGameControl::instance()->role().roleid();
    // The id is compared as well as `other`, so players never get the button on their own profile.
    if (other && roleid != own) {
        m_apply = engine::ui::Button::create("ui_friend_btn_apply.png");
        m_apply->setName(kApply);
        m_apply->setPosition(100, 148);
        // An entry whose `offered` is set does not count as a friend here and leaves the button
        // enabled.
        bool isFriend = false;
        for (const Friend& f : CGameControl::instance()->role().friends())
            isFriend = isFriend || (f.roleid == roleid && !f.offered);
        m_apply->setEnabled(!isFriend);
        // Captures the id by value, because the tap comes after init() has returned and `role` is
        // only a reference.
        m_apply->onClick([this, roleid](engine::ui::Widget*) {
            CGameControl::instance()->sendApplyFriendAsk(roleid);
            // Disabled after the first tap, so this dialog sends a single request.
            m_apply->setEnabled(false);
            const std::string text = CGameCfg::instance()->tipText("send_apply_friend");
            if (CMyAnimation* tip = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str())) {
                addChild(tip, kTipZ);
                tip->start();
            }
        });
        addChild(m_apply, 2);
    }
    return true;
}
