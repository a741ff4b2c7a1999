// Round turns: the seats' heroes at the first turn of a game, then each move.
#include <string>

#include "Cmd.h"
#include "engine/Log.h"
#include "game/CHero.h"
#include "game/GameScene.h"
#include "json/Json.h"

namespace {

constexpr unsigned char kNamePlateOpacity = 168;

void face(CHero* hero, int dir) {
    switch (dir) {
        case CHero::DIR_SOUTH:
            hero->turnSouth();
            break;
        case CHero::DIR_WEST:
            hero->turnWest();
            break;
        case CHero::DIR_EAST:
            hero->turnEast();
            break;
        default:
            hero->turnNorth();
            break;
    }
}

}  // namespace

void GameScene::addTurnRows(CGameDispatch& table) {
    table.addCmd(cmd::kRoundTurn, "roundTurn",
                 [](GameScene& s, const CUIMsg& msg) { s.roundTurn(msg); });
}

void GameScene::roundTurn(const CUIMsg& msg) {
    if (const cJSON* seats = json::array(msg.json(), "init_seats")) placeSeats(seats);

    const cJSON* motion = msg.getObject("dicemotion");
    if (!motion) return;
    const int seat = json::i32Or(motion, "seat", -1);
    const cJSON* steps = json::array(motion, "steps");
    // Until the hero walks its steps it goes straight to the last one, so the board stays
    // where the server has it and the move's events play on the right cells.
    CHero* figure = hero(seat);
    const int last = json::size(steps);
    if (figure && last > 0) {
        const int pos = json::asI32(cJSON_GetArrayItem(steps, last - 1)).value_or(-1);
        figure->setPos(pos);
        updateRoadObjZOrder();
    }
    if (const cJSON* events = json::array(motion, "events")) showEvents(events);
}

void GameScene::placeSeats(const cJSON* seats) {
    for (const cJSON* entry : json::items(seats)) {
        const int seat = json::i32Or(entry, "seat", -1);
        if (seat < 0 || seat > 3) {
            engine::log("game: init seat %d is outside 0-3, skipped", seat);
            continue;
        }
        CHero* figure =
            CHero::create(json::i32Or(entry, "on_hero", 0), json::i32Or(entry, "sex", 0));
        figure->loadFightAction(false);
        std::string avatar = json::textOr(entry, "avatar");
        figure->setNickname(json::u32Or(entry, "roleid", 0), json::textOr(entry, "nickname"),
                            avatar, kNamePlateOpacity);
        figure->setStepCallback([this] { updateRoadObjZOrder(); });
        face(figure, json::i32Or(entry, "dir", CHero::DIR_NORTH));
        figure->setPos(json::i32Or(entry, "pos", 0));
        figure->showIdle();
        addHero(seat, figure);
    }
    updateRoadObjZOrder();
}
