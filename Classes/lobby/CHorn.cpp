/*
 * Shows waiting horn lines one at a time as a strip that crosses the running scene. check() asks
 * CGameControl for a line only while the playing flag is clear, builds the strip and starts its
 * action; the end of that action clears the flag for the next check(). A turn number shared by
 * check() and reset() ties the flag to the newest strip.
 */
#include "lobby/CHorn.h"

#include <memory>

#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/ColorLayer.h"
#include "engine/Director.h"
#include "engine/MoveTo.h"
#include "engine/RemoveSelf.h"
#include "engine/Scene.h"
#include "engine/Sequence.h"
#include "engine/Sprite.h"
#include "engine/ui/Text.h"

CHorn* CHorn::instance() {
    static CHorn horn;
    return &horn;
}

void CHorn::reset() {
    m_playing = false;
    ++m_turn;
    // Every scene of the stack: the one left may stay below the new one.
    engine::Director* director = engine::Director::getInstance();
    for (std::size_t i = 0; i < director->sceneCount(); ++i)
        director->sceneAt(i)->removeChild(kTicker);
}

void CHorn::check() {
    using namespace engine;
    if (m_playing) return;
    Scene* scene = Director::getInstance()->runningScene();
    // Tested before a line is asked for, so none is fetched without a scene to show it.
    if (!scene) return;
    std::unique_ptr<HornMsg> horn = CGameControl::instance()->checkHornMsg();
    if (!horn) return;
    m_playing = true;
    const unsigned turn = ++m_turn;

    ui::Text* text = ui::Text::create("[ " + horn->nickname + " ] : " + horn->content, kFontSize);
    text->setColor(Rgb::orange());
    text->setAlign(ui::HAlign::Left, ui::VAlign::Center);
    text->setAnchor(0, 0.5f);
    Sprite* icon = Sprite::fromFrame("chat_horn_ico.png");
    icon->setAnchor(0, 0.5f);
    const float iconWidth = icon->contentSize().width;
    const float width = iconWidth + text->contentSize().width;

    ColorLayer* layer = ColorLayer::create(Rgba(0, 0, 0, 255), width, kHeight);
    layer->setOpacity(128);
    // Opacity 128 then dims only the black strip, not the icon and text.
    layer->setCascadeOpacity(false);
    icon->setPosition(0, kHeight / 2);
    layer->addChild(icon, 0, "ICON");
    text->setPosition(iconWidth, kHeight / 2);
    layer->addChild(text, 0, "TEXT");

    const Size vis = Director::getInstance()->visibleSize();
    const float y = vis.height - kFromTop;
    layer->setPosition(vis.width, y);
    scene->addChild(layer, kZOrder, kTicker);
    auto done = [this, turn] {
        if (m_turn == turn) m_playing = false;
    };
    // The path is the screen width plus the strip's own, which keeps the speed equal for short and
    // long lines: 600 + 1000 points at 200 per second take 8 seconds.
    layer->runAction(
        Sequence::create({MoveTo::create((width + vis.width) / kSpeed, Vec2(-width, y)),
                          CallFunc::create(done), RemoveSelf::create()}));
}
