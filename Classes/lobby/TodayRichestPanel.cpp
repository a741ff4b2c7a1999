/*
 * Shows one role's picture and nickname, hanging from the top centre of the screen. init() builds
 * the nodes once with a placeholder picture and "---" as the name, and updateData() later writes a
 * message's values into those same nodes. The picture comes from the CGameCfg cache if it has one
 * for the role, and is otherwise requested through CAvatarLoader.
 */
#include "lobby/TodayRichestPanel.h"

#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/ui/ClippingNode.h"
#include "game/CAvatarLoader.h"

using engine::Size;
using engine::Sprite;

TodayRichestPanel::TodayRichestPanel() = default;

TodayRichestPanel* TodayRichestPanel::create() {
    TodayRichestPanel* p = engine::make<TodayRichestPanel>();
    return p->init() ? p : nullptr;
}

bool TodayRichestPanel::init() {
    const Size vs = engine::Director::getInstance()->visibleSize();
    Sprite* bg = Sprite::fromFrame("ui_richest_bg.png");
    const Size bs = bg->contentSize();
    // The origin is the top centre of the screen; the background hangs from it.
    setPosition(vs.width / 2, vs.height);
    bg->setAnchor(0.5f, 1);
    addChild(bg, 0, "BG");
    // Y is negative below the top edge, the node's origin: a background 200 high puts the head at
    // -114.
    const float headY = -bs.height / 2 - 14;

    Sprite* mask = Sprite::fromFrame("circle_mask.png");
    // A frame without a width keeps its own scale, as the division would fail. A mask 216 wide
    // gets 0.5.
    if (mask->contentSize().width > 0) mask->setScale(kHeadSide / mask->contentSize().width);
    mask->setPosition(0, headY);
    engine::ui::ClippingNode* clip = engine::ui::ClippingNode::create(mask);
    clip->setName("HEAD_CLIP");
    addChild(clip, 1);
    m_head = Sprite::fromFrame("ui_main_head_place.png");
    if (m_head->contentSize().width > 0) m_head->setScale(kHeadSide / m_head->contentSize().width);
    m_head->setPosition(0, headY);
    clip->addChild(m_head, 0, "HEAD");

    Sprite* frame = Sprite::fromFrame("ui_richest_head_frame.png");
    frame->setPosition(0, headY);
    addChild(frame, 2, "HEAD_FRAME");

    m_nickname = engine::ui::Text::create("---", 22);
    m_nickname->setName("NICKNAME");
    m_nickname->setColor(engine::Rgb::white());
    m_nickname->setAnchor(0.5f, 0.5f);
    m_nickname->setPosition(0, headY - 74);
    addChild(m_nickname, 3);
    return true;
}

void TodayRichestPanel::updateData(const CUIMsg& msg) {
    m_nickname->setString(msg.getText("nickname"));
    const unsigned roleid = msg.getU32("roleid");
    auto fill = [this](engine::Texture* t) {
        // The whole picture, stretched to the head's square.
        m_head->setTexture(t);
        // Read after the texture is set, to measure the new picture. Each axis has its own scale:
        // 200 by 100 gets 0.54 and 1.08, so both sides come to 108.
        const Size s = m_head->contentSize();
        if (s.width > 0 && s.height > 0) {
            m_head->setScaleX(kHeadSide / s.width);
            m_head->setScaleY(kHeadSide / s.height);
        }
    };
    if (engine::Texture* cached = CGameCfg::instance()->avatar(roleid)) {
        fill(cached);
        return;
    }
    const std::string url = msg.getText("avatar");
    if (url.empty()) return;
    // The loader puts the picture under the head, scaled to it; the head keeps its placeholder
    // until then and after a failed download.
    CAvatarLoader::show(roleid, url, m_head, 255, this);
}
