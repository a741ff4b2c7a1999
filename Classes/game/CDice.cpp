/*
 * Runs the dice sprite from waiting through the throw to showing the result. shake() enables it
 * and loops the shaking; a touch inside it then leads to doThrow(), which jumps to the screen's
 * centre and has diceCmd() send the throw request. present() shows the face for the given steps,
 * pauses, and either removes the sprite or returns it to its corner. These stages first stop the
 * running actions, so one stage's animation doesn't run on into the next.
 */
#include "game/CDice.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "control/CGameControl.h"
#include "engine/Animate.h"
#include "engine/CallFunc.h"
#include "engine/Delay.h"
#include "engine/Director.h"
#include "engine/JumpTo.h"
#include "engine/Log.h"
#include "engine/RemoveSelf.h"
#include "engine/RepeatForever.h"
#include "engine/Sequence.h"
#include "engine/Touch.h"
#include "engine/TouchListener.h"

namespace {

constexpr float kShakeDelay = 0.042f;
constexpr float kPresentDelay = 0.1f;
constexpr int kShakeFrames = 12;
constexpr int kPresentFrames = 4;
constexpr float kThrowHeight = 0.4f;  // of the visible height

// A negative diceId means the pattern takes only the frame number: dice 2, frame 3 gives
// dice2_shake.0003.png, while -1 gives dice_present.0003.png.
engine::Animation* frames(const char* pattern, int diceId, int count, float delay) {
    std::vector<std::string> names;
    char name[64];
    for (int i = 1; i <= count; ++i) {
        if (diceId >= 0)
            std::snprintf(name, sizeof name, pattern, diceId, i);
        else
            std::snprintf(name, sizeof name, pattern, i);
        names.emplace_back(name);
    }
    return engine::Animation::createWithNames(names, delay);
}

}  // namespace

CDice::CDice() = default;

CDice* CDice::create(int diceId) {
    CDice* dice = engine::make<CDice>();
    return dice->init(diceId) ? dice : nullptr;
}

std::string CDice::readyFrame(int diceId) {
    return "dice" + std::to_string(diceId) + ".ready.png";
}

std::string CDice::faceFrame(int diceId, int n) {
    return "dice" + std::to_string(diceId) + "_dot" + std::to_string(n) + ".png";
}

bool CDice::init(int diceId) {
    m_diceId = diceId;
    m_animations[kShake] = frames("dice%d_shake.00%02d.png", diceId, kShakeFrames, kShakeDelay);
    m_animations[kPresent] = frames("dice_present.00%02d.png", -1, kPresentFrames, kPresentDelay);
    setFrame(readyFrame(diceId));
    m_face = engine::Sprite::create();
    m_face->setVisible(false);
    addChild(m_face, 1, kFace);

    engine::TouchListener* touch = engine::TouchListener::create();
    touch->setSwallow(true);
    touch->onBegan = [this](engine::Touch* t) { return onTouchDice(t); };
    engine::Director::getInstance()->input().addTouchListener(touch, this);
    // Hides m_face, so it has to follow the creation of that child.
    reset();
    return true;
}

engine::Vec2 CDice::restPoint() const {
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    const engine::Size& size = contentSize();
    // Half a dice in from the right and bottom edges: on a 960 wide screen a 100 x 80 dice rests
    // at (910, 40).
    return engine::Vec2(vis.width - size.width / 2, size.height / 2);
}

// Leaves m_enabled alone: after present() the dice rests at its corner but ignores touches until
// shake().
void CDice::reset() {
    stopAllActions();
    setFrame(readyFrame(m_diceId));
    setPosition(restPoint());
    m_face->setVisible(false);
}

void CDice::shake() {
    stopAllActions();
    m_enabled = true;
    reset();
    if (engine::Animation* a = m_animations[kShake].get(); a && a->frameCount() > 0)
        runAction(engine::RepeatForever::create(engine::Animate::create(a)));
}

bool CDice::onTouchDice(engine::Touch* touch) {
    if (!m_enabled || !touch || !visible()) return false;
    const engine::Size& size = contentSize();
    const engine::Vec2& at = position();
    // position() is in the parent's space, so the touch is converted to it before comparing.
    const engine::Vec2 p = parent() ? parent()->toNodeSpace(touch->location()) : touch->location();
    if (p.x < at.x - size.width / 2 || p.x > at.x + size.width / 2 ||
        p.y < at.y - size.height / 2 || p.y > at.y + size.height / 2)
        return false;
    doThrow();
    return true;
}

void CDice::doThrow() {
    // Cleared first, so another tap during the jump can't send a second request.
    m_enabled = false;
    stopAllActions();
    if (engine::Node* hand = child("HAND")) hand->removeFromParent();
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    // The request leaves only when the jump ends; stopping the actions before that cancels it too.
    runAction(engine::Sequence::create(
        {engine::JumpTo::create(kThrowSecs, engine::Vec2(vis.width / 2, vis.height / 2),
                                vis.height * kThrowHeight, 1),
         engine::CallFunc::create([this] { diceCmd(); })}));
}

void CDice::diceCmd() {
    CGameControl::instance()->sendThrowDiceAsk(false, 0);
}

void CDice::present(int steps, int diceId, bool other) {
    stopAllActions();
    m_enabled = false;
    // 0 picks the pictures of this dice's own id.
    const int id = diceId == 0 ? m_diceId : diceId;
    // No steps asks for a face that does not exist: the face keeps its picture (logged).
    m_face->setFrame(faceFrame(id, std::min(steps, kMaxFace)));
    const engine::Size& size = contentSize();
    m_face->setPosition(size.width / 2, size.height / 2);
    m_face->setVisible(true);
    std::vector<engine::Action*> seq;
    // Without frames the sequence starts with the pause, so the face still shows for
    // kPresentPause.
    if (engine::Animation* a = m_animations[kPresent].get(); a && a->frameCount() > 0)
        seq.push_back(engine::Animate::create(a));
    seq.push_back(engine::Delay::create(kPresentPause));
    // With other set, the sprite is gone after the pause; without it, reset() hides the face and
    // goes back to the corner.
    if (other)
        seq.push_back(engine::RemoveSelf::create());
    else
        seq.push_back(engine::CallFunc::create([this] { reset(); }));
    runAction(engine::Sequence::create(seq));
}

std::string CDice::describe() const {
    return "CDice " + std::to_string(m_diceId) + (m_enabled ? " enabled" : "");
}
