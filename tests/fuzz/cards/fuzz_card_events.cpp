// Random prop-card answers into the game scene and its hand. Input: the text of an event list as
// the control core hands it to the scene (any JSON: fields may be missing, short, of the wrong
// type or out of range). Each object is shown as a prop-card event on a scene whose local seat
// holds a hand and whose board is map-less. The hand must stay consistent: every entry held at
// least once, one slot per entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/testing/TestDriver.h"
#include "engine/ui/ListView.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"
#include "json/Json.h"
#include "support/HeadlessDirector.h"

namespace {

bool setUp() {
    engine::setLogSink([](const std::string&) {});
    HeadlessDirector::open("fuzz_cards");
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(TOLV_RES_DIR);
    files->setSearchPaths({""});
    CGameCfg::instance()->init();
    CGameCfg::instance()->loadJsonCfg();
    return true;
}

const char kSeats[] = R"([
    {"seat":0,"on_hero":101,"nickname":"Ann","pos":0,"dir":1,"cash":5000,"gems":10,
     "cards":[[10101,0],[10102,3],[1,2],[10,1],[23,1],[30,1],[36,1]]},
    {"seat":2,"on_hero":102,"nickname":"Bo","pos":3,"dir":2,"cash":5000,"gems":4}])";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    json::Ptr list = json::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!list) return 0;

    engine::Scene* scene = GameScene::createScene();
    engine::Director::getInstance()->runScene(scene);
    engine::TestDriver driver;
    driver.step(1);
    GameScene* game = GameScene::of(scene);
    if (!game) return 0;
    CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
    turn.setInt("myseat", 0);
    turn.setItem("init_seats", json::parse(kSeats));
    game->dispatch().dispatchCmd(*game, turn);

    const cJSON* items = cJSON_IsArray(list.get()) ? list.get() : nullptr;
    for (const cJSON* e : json::items(items)) {
        if (cJSON_IsObject(e)) game->doPropCardEvent(e);
    }
    if (cJSON_IsObject(list.get())) game->doPropCardEvent(list.get());

    const PropCardPanel* hand = game->cardPanel();
    if (hand->handList()->count() != hand->hand().size()) __builtin_trap();
    for (const auto& entry : hand->hand())
        if (entry.second < 1) __builtin_trap();
    driver.step(2);
    return 0;
}
