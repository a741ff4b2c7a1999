#include "room/GameHandover.h"

#include "Cmd.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Text.h"

GameHandover::GameHandover() = default;

engine::Scene* GameHandover::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (GameHandover* layer = GameHandover::create()) scene->addChild(layer, 0, kName);
    return scene;
}

GameHandover* GameHandover::create() {
    GameHandover* layer = engine::make<GameHandover>();
    return layer->init() ? layer : nullptr;
}

bool GameHandover::init() {
    const engine::Size vis = engine::Director::getInstance()->visibleSize();
    m_status = engine::ui::Text::create(kConnectedText, 36);
    m_status->setColor(engine::Rgb::green());
    m_status->setAnchor(0.5f, 0.5f);
    m_status->setPosition(vis.width / 2, vis.height / 2);
    addChild(m_status, 1, kStatus);
    return true;
}

void GameHandover::onEnter() {
    engine::Layer::onEnter();
    enableUpdate();
}

void GameHandover::onExit() {
    disableUpdate();
    engine::Layer::onExit();
}

void GameHandover::update(float) {
    // This stands where the game scene polls, so the control core sees the game as current
    // (its reconnect hook resends the player-connect ask) and nothing piles up unread.
    CUIMsg msg = CGameControl::instance()->checkSceneMsg(kQidGame);
    if (!msg) return;
    ++m_dropped;
    engine::log("game hand-over: UI message %d not shown here", msg.getInt("cmd", -1));
}
