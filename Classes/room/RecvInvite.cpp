/*
 * Draws a room invitation from one UI message and turns the player's tap into an answer. init
 * takes the texts, pictures and room id out of the message, so only the id has to be kept for
 * later. Both buttons share one handler, which tells them apart by the sender, sends a join
 * request for accept alone, and removes the dialog either way.
 */
#include "room/RecvInvite.h"

#include "config/PlainName.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Button;

RecvInvite::RecvInvite() = default;

RecvInvite* RecvInvite::create(const CUIMsg& msg) {
    RecvInvite* dlg = engine::make<RecvInvite>();
    return dlg->init(msg) ? dlg : nullptr;
}

bool RecvInvite::init(const CUIMsg& msg) {
    m_roomid = msg.getU32("roomid");
    setName(kName);
    setBackground("ui_recv_invite_bg.png");
    // Taps on the dialog stay on it.
    setTouchEnabled(true);
    const Size bs = contentSize();
    const Size vis = engine::Director::getInstance()->visibleSize();
    setAnchor(0.5f, 0.5f);
    // With the anchor in the middle, half the dialog's own size in from the right and bottom edges
    // puts it flush in the corner: 400 wide on a 1280 screen, its centre is at x 1080.
    setPosition(vis.width - bs.width / 2, bs.height / 2);
    const Vec2 centre(bs.width / 2, bs.height / 2);

    auto* nickname = engine::ui::Text::create(msg.getText("nickname"), 26);
    nickname->setColor(engine::Rgb::orange());
    nickname->setShadow(engine::Rgba(0, 0, 0, 255), Vec2(2, -2), 4);
    nickname->setAnchor(0, 0.5f);
    nickname->setPosition(centre + Vec2(-88, 84));
    addChild(nickname, 1, kNickname);

    m_mapFile = mapIconFile(msg.getText("mapname"), "invitation");
    Sprite* icon = Sprite::fromFile(m_mapFile);
    // A width of zero is taken as an icon that did not load; it is logged and the rest of the
    // dialog is still built.
    if (icon->contentSize().width <= 0)
        engine::log("invitation: no map icon %s", m_mapFile.c_str());
    icon->setScale(0.35f);
    icon->setPosition(centre + Vec2(-90, -20));
    addChild(icon, 1, kMapIcon);
    Sprite* frame = Sprite::fromFrame("ui_recv_invite_map_frame.png");
    frame->setPosition(centre + Vec2(-90, -20));
    addChild(frame, 2, kMapFrame);

    // Any number of players other than 2 shows the two-against-two picture, and below, any mode
    // other than 1 shows the limited one.
    Sprite* kind = Sprite::fromFrame(msg.getInt("playernum") == 2 ? "create_room_1v1_on.png"
                                                                  : "create_room_2v2_on.png");
    kind->setScale(0.7f);
    kind->setAnchor(0, 0.5f);
    kind->setPosition(centre + Vec2(54, 10));
    addChild(kind, 1, kKind);
    Sprite* mode = Sprite::fromFrame(msg.getInt("gamemode") == 1 ? "create_room_unlimit_on.png"
                                                                 : "create_room_limit_on.png");
    mode->setScale(0.7f);
    mode->setAnchor(0, 0.5f);
    mode->setPosition(centre + Vec2(54, -30));
    addChild(mode, 1, kMode);

    auto answer = [this](engine::ui::Widget* w) { onAcceptInvite(w); };
    m_accept = Button::create("ui_recv_invite_btn_accept.png");
    m_accept->setPosition(centre + Vec2(-86, -112));
    m_accept->onClick(answer);
    addChild(m_accept, 1, kAccept);
    m_ignore = Button::create("ui_recv_invite_btn_ignore.png");
    m_ignore->setPosition(centre + Vec2(86, -112));
    m_ignore->onClick(answer);
    addChild(m_ignore, 1, kIgnore);
    return true;
}

void RecvInvite::onAcceptInvite(engine::ui::Widget* sender) {
    engine::RefPtr<RecvInvite> self(this);  // removal may drop the last other reference
    if (sender == m_accept) {
        // Both buttons are closed before the request goes out, so a further tap can't send a
        // second one.
        m_accept->setTouchEnabled(false);
        m_ignore->setTouchEnabled(false);
        CGameControl::instance()->sendJoinRoomAsk(m_roomid);
    }
    removeFromParent();
}
