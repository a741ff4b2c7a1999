#include "game/CHouse.h"

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"
#include "game/CGameMap.h"

CHouse::CHouse() = default;

CHouse::~CHouse() {
    // The marker lives in another layer; a house that goes takes its lot's colour with it.
    if (m_marker) m_marker->removeFromParent();
}

CHouse* CHouse::create(int housePos, int eprice, int sizeKind, engine::Node* background) {
    CHouse* house = engine::make<CHouse>();
    house->m_housePos = housePos;
    house->m_price = eprice;
    house->m_sizeKind = sizeKind;
    house->setAnchor(0, 0);
    house->m_marker = engine::Sprite::create();
    house->m_marker->setAnchor(0, 1);
    if (background) background->addChild(house->m_marker.get());
    return house;
}

std::string CHouse::pictureOf(int type, int sizeKind, int level) {
    const char* prefix = type == TYPE_EMPTY   ? "empty_"
                         : type == TYPE_CHAIN ? "chain_"
                         : type == TYPE_HOTEL ? "hotel_"
                                              : "normal_";
    const std::string n = std::to_string(sizeKind / 100);
    return prefix + n + "x" + n + "_lev" + std::to_string(level) + ".png";
}

void CHouse::setTileId(int sizeKind) {
    m_sizeKind = sizeKind;
    m_marker->setFrame(CGameMap::markerFrame(sizeKind, m_owner));
    const CGameMap& board = CGameControl::instance()->board();
    const CGameMap::HouseGrid* grid = board.houseGrid(m_housePos);
    if (!grid) {
        engine::log("house %d: not on the board, left unplaced", m_housePos);
        return;
    }
    const CGameMap::HousePlace place =
        CGameMap::housePlace(grid->x, grid->y, sizeKind, board.height());
    setZOrder(place.zOrder);
    m_marker->setPosition(place.marker);
    setPosition(place.house);
    updateTexture();
}

void CHouse::updateTexture() {
    const std::string name = pictureOf(m_type, m_sizeKind, m_level);
    if (engine::Director::getInstance()->frameCache().hasSpriteFrame(name)) {
        setFrame(name);
        m_picture = name;
    } else {
        engine::log("house %d: no picture %s, the current one stays", m_housePos, name.c_str());
    }
    if (!m_picture.empty()) CGameCfg::instance()->loadHouseImageData(m_picture);
}

void CHouse::setSeat(int seat) {
    m_owner = seat < 0 ? -1 : seat;
    m_marker->setFrame(CGameMap::markerFrame(m_sizeKind, m_owner));
}

void CHouse::setHouseType(int type) {
    m_type = type;
    updateTexture();
}

void CHouse::setLevel(int level) {
    if (level < 0 || level > kMaxLevel) {
        engine::log("house %d: level %d is outside 0-%d, ignored", m_housePos, level, kMaxLevel);
        return;
    }
    m_level = level;
    updateTexture();
}

std::string CHouse::describe() const {
    return "CHouse " + std::to_string(m_housePos) + " " + Sprite::describe();
}
