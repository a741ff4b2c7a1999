// The lobby's novice-guide entry: the teacher over the dimmed lobby leads to the 1v1 button,
// which then plays a local match into the tutorial room.
#include "control/CGameControl.h"
#include "engine/Actions.h"
#include "engine/ColorLayer.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/TouchListener.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/Text.h"
#include "game/CGameGuide.h"
#include "lobby/World.h"

namespace {

constexpr int kDimOpacity = 160;
constexpr int kTextSize = 26;
constexpr float kHoleScale = 1.4f;
constexpr float kJoinPause = 3;
const engine::Vec2 kTextPlace{184, 272};
const engine::Size kTextBox{400, 156};
const engine::Vec2 kContinuePlace{500, 100};
constexpr const char* kJoinKey = "GUIDE_JOIN";

}  // namespace

// Due while the role is at level 1 and nothing is stored under kGuideDone; a stored text of
// whatever content ends it, since the test is for emptiness and not for a particular value.
bool World::guideDue() {
    return CGameControl::instance()->role().level() == 1 &&
           engine::KvStore::getInstance()->getString(kGuideDone).empty();
}

void World::showNoviceGuide() {
    // The kGuiding child doubles as the "already showing" flag, so a second call cannot stack
    // another dimmed layer or set the role to guiding again.
    if (!guideDue() || child(kGuiding)) return;
    CGameControl::instance()->role().setGuiding(1);
    const engine::Size vis = engine::Director::getInstance()->visibleSize();

    // The stencil starts without children. That emptiness is state: the touch handler below reads
    // it as "no hole yet", and the continue button ends it by adding the hole sprite.
    engine::Node* stencil = engine::Node::create();
    engine::ui::ClippingNode* clip = engine::ui::ClippingNode::create(stencil);
    clip->setInverted(true);
    clip->setAlphaThreshold(0.1f);
    clip->setContentSize(vis);
    // The dim layer, teacher and continue button all hang below this one named node, so
    // startGuideMatch() clears the whole guide with a single removeChild(kGuiding).
    addChild(clip, kPopupZ, kGuiding);
    engine::ColorLayer* dim = engine::ColorLayer::create(engine::Rgba(0, 0, 0, kDimOpacity));
    clip->addChild(dim);

    // Swallows every touch until the hole is cut; then only the 1v1 button's get through.
    engine::TouchListener* touch = engine::TouchListener::create();
    touch->setSwallow(true);
    // Returning true claims the touch and, with swallowing on, keeps it from the lobby; false lets
    // it through. The location is converted into the button's own space because contentRect() is
    // tested there.
    touch->onBegan = [this, stencil](engine::Touch* t) {
        if (stencil->children().empty() || !m_btn1v1) return true;
        return !m_btn1v1->contentRect().contains(m_btn1v1->toNodeSpace(t->location()));
    };
    engine::Director::getInstance()->input().addTouchListener(touch, dim);

    engine::Sprite* teacher = engine::Sprite::fromFrame("ui_guide_teacher.png");
    teacher->setAnchor(0, 0);
    dim->addChild(teacher, 1, "TEACHER");
    engine::ui::Text* text = engine::ui::Text::create(guideText("welcome"), kTextSize);
    text->setName("TXT");
    text->setColor(engine::Rgb(255, 165, 0));
    text->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Top);
    // With anchor (0, 1) the box spans x 184 to 584 and y 116 to 272 in the teacher's space.
    text->setAnchor(0, 1);
    text->setBox(kTextBox);
    text->setPosition(kTextPlace);
    teacher->addChild(text, 1);

    engine::ui::Button* next = engine::ui::Button::create("ui_guide_continue.png");
    next->setName("BTN_CONTINUE");
    next->setPosition(kContinuePlace);
    CGameGuide::pointAt(next);
    dim->addChild(next, 2);
    next->onClick([this, stencil, text, next](engine::ui::Widget*) {
        // Hidden at the first click, so a second click cannot add another hole.
        next->setVisible(false);
        if (!m_btn1v1) return;
        // The hole over the 1v1 button, in the clipping node's (the lobby's) space.
        engine::Sprite* hole = engine::Sprite::fromFrame("1v1_auto_begin.png");
        hole->setScale(kHoleScale);
        const engine::Size s = m_btn1v1->contentSize();
        // The button's middle goes through world space because the button may sit inside moved
        // parents: a 200 by 80 button starts from (100, 40).
        hole->setPosition(
            toNodeSpace(m_btn1v1->toWorldSpace(engine::Vec2(s.width / 2, s.height / 2))));
        stencil->addChild(hole);
        text->setString(guideText("automatch"));
        CGameGuide::pointAt(m_btn1v1);
    });
}

// The match answer is pushed first and the room only after kJoinPause seconds, so the guide layer
// and the matching panel stay up in between and are removed together once the join has been
// pushed.
void World::startGuideMatch() {
    CGameControl* control = CGameControl::instance();
    control->pushGuideFastMatch();
    if (m_btn1v1)
        if (engine::Node* hand = m_btn1v1->child(kGuideHand)) hand->removeFromParent();
    once(kJoinKey, kJoinPause, [this] {
        CGameControl::instance()->pushGuideJoinRoom();
        removeChild(kGuiding);
        removeChild(kAutoMatchPanel);
    });
}
