/*
 * Keeps one lot's building on the board: its picture, level steps, owner colours, guest markers
 * and the card shown on a touch. Type, size kind and level together name the picture, so the
 * methods that change them call updateTexture(), which also records the name whose pixels
 * showCardAt() tests. create() only makes the node and its ground marker; setTileId() then places
 * both and shows the first picture. Delayed level steps run under kLevelActionTag, which lets a
 * newer level change cancel them.
 */
#include "game/CHouse.h"

#include <algorithm>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/Delay.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sequence.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TouchListener.h"
#include "engine/ui/DigitText.h"
#include "game/CGameMap.h"
#include "game/CHouseTitle.h"
#include "game/CMyAnimation.h"
#include "game/GameScene.h"

namespace {

constexpr int kSeats = 4;
constexpr int kDigitWidth = 15;
constexpr int kDigitHeight = 24;

bool validLevel(int level) {
    return level >= 0 && level <= CHouse::kMaxLevel;
}

}  // namespace

CHouse::CHouse() = default;

// m_marker is null in a house that was constructed without create(), hence the test.
CHouse::~CHouse() {
    // The marker lives in another layer; a house that goes takes its lot's colour with it.
    if (m_marker) m_marker->removeFromParent();
}

// The house keeps its own reference to the marker besides the background's, because later calls
// recolour and move it. With no background the marker stays without a parent and onHouse() shows
// nothing.
CHouse* CHouse::create(int housePos, int eprice, int sizeKind, engine::Node* background) {
    CHouse* house = engine::make<CHouse>();
    house->m_housePos = housePos;
    house->m_price = eprice;
    house->m_sizeKind = sizeKind;
    house->setAnchor(0, 0);
    house->m_marker = engine::Sprite::create();
    house->m_marker->setAnchor(0, 1);
    if (background) background->addChild(house->m_marker.get());
    engine::TouchListener* touch = engine::TouchListener::create();
    touch->onBegan = [house](engine::Touch* t) { return house->onTouchBegan(t); };
    engine::Director::getInstance()->input().addTouchListener(touch, house);
    return house;
}

// The size kind is in hundreds: type TYPE_CHAIN, size 200 and level 3 give "chain_2x2_lev3.png". A
// type outside the four known ones falls back to the "normal_" pictures.
std::string CHouse::pictureOf(int type, int sizeKind, int level) {
    const char* prefix = type == TYPE_EMPTY   ? "empty_"
                         : type == TYPE_CHAIN ? "chain_"
                         : type == TYPE_HOTEL ? "hotel_"
                                              : "normal_";
    const std::string n = std::to_string(sizeKind / 100);
    return prefix + n + "x" + n + "_lev" + std::to_string(level) + ".png";
}

std::string CHouse::domainFrame(int domain, int sizeKind) {
    return "item_" + std::to_string(domain) + "_" + std::to_string(sizeKind) + ".png";
}

std::string CHouse::stayMarkerFrame(int seat) {
    return "seat_state9_seat" + std::to_string(seat) + ".png";
}

engine::Vec2 CHouse::centre() const {
    return engine::Vec2(contentSize().width / 2, contentSize().height / 2);
}

engine::Vec2 CHouse::roofMiddle() const {
    return engine::Vec2(contentSize().width / 2, contentSize().height);
}

// For a lot the board does not know, the size and the marker's frame still change, but position
// and picture stay as they were.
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
        // Recorded only together with the frame, so the touch test reads the pixels of the picture
        // on screen even after a missing one was asked for.
        m_picture = name;
    } else {
        engine::log("house %d: no picture %s, the current one stays", m_housePos, name.c_str());
    }
    if (!m_picture.empty()) CGameCfg::instance()->loadHouseImageData(m_picture);
    // The house may have changed size: its guests stay on the roof.
    for (int seat = 0; seat < kSeats; ++seat)
        if (engine::Sprite* marker = stayMarker(seat)) marker->setPosition(roofMiddle());
}

engine::Sprite* CHouse::domainMarker() const {
    return dynamic_cast<engine::Sprite*>(child(kDomain));
}

void CHouse::placeDomain() {
    engine::Sprite* domain = domainMarker();
    if (!domain) return;
    // The marker's tag holds its domain number, stored there by setSeat(); the house keeps no
    // field for it.
    const CfgOffset off = CGameCfg::instance()->domainOffset(domain->tag(), m_sizeKind);
    domain->setPosition(centre() + engine::Vec2(off.x, off.y));
}

void CHouse::setSeat(int seat, int domain) {
    m_owner = seat < 0 ? -1 : seat;
    m_marker->setFrame(CGameMap::markerFrame(m_sizeKind, m_owner));
    // A domain marker already in place wins: after 301, a call with 302 changes the owner's colour
    // only. setHouseType() or floorHouse(true) must remove the old one first.
    if (domainMarker() || domain == 0) return;
    engine::Sprite* marker = engine::Sprite::fromFrame(domainFrame(domain, m_sizeKind));
    marker->setAnchor(0, 0);
    addChild(marker, 1, kDomain);
    // The tag has to be set before placeDomain(), which looks up the offset by it.
    marker->setTag(domain);
    placeDomain();
}

void CHouse::setHouseType(int type) {
    m_type = type;
    removeChild(kDomain);
    updateTexture();
}

// Effects lie at order 2, over the domain marker at 1 and under the hotel guests at 3. A name is
// needed only where the caller wants to find and remove the effect later.
void CHouse::playEffect(int kind, engine::Vec2 at, const char* name) {
    CMyAnimation* effect = CMyAnimation::create(kind, 0, nullptr);
    effect->setPosition(at);
    if (name)
        addChild(effect, 2, name);
    else
        addChild(effect, 2);
    effect->start();
}

// Refuses silently. setHouseLev() compares m_level before and after the call to learn whether the
// house rose.
void CHouse::levelUp() {
    if (m_type == TYPE_EMPTY || m_level >= kMaxLevel) return;
    ++m_level;
    updateTexture();
    playEffect(CMyAnimation::ANI_HOUSE_UP, roofMiddle());
}

void CHouse::levelDown() {
    if (m_level <= 0) {
        engine::log("house %d: already at level 0, not lowered", m_housePos);
        return;
    }
    // The type changes before the picture is chosen, so a level 1 hotel turns into the "empty_"
    // picture of level 0 rather than a "hotel_" one.
    if (m_level == 1) m_type = TYPE_EMPTY;
    --m_level;
    updateTexture();
    playEffect(CMyAnimation::ANI_HOUSE_DOWN, centre());
}

// From level 3, a 3 goes to 4 and back to 3 after the pause, a 4 goes up once, and a 5 shows 4 and
// then 5. A rise needs a built type set beforehand, since levelUp() refuses an empty lot.
void CHouse::setHouseLev(int level, bool quiet) {
    if (!validLevel(level)) {
        engine::log("house %d: level %d is outside 0-%d, ignored", m_housePos, level, kMaxLevel);
        return;
    }
    // A step still waiting from the last change would undo this one.
    stopActionsByTag(kLevelActionTag);
    // Read after the waiting step is cancelled. Halfway through a bounce from 3 this is 4, so a
    // new 3 takes the lowering branch and ends at 3.
    const int cur = m_level;
    if (quiet) {
        // A restored, swapped or replaced house lands on its level at once.
        m_level = level;
        if (level == 0) m_type = TYPE_EMPTY;
        updateTexture();
        return;
    }
    engine::Action* then = nullptr;
    if (level == cur) {
        levelUp();
        // Only a house that went up comes back down: a top-level house or an empty lot that
        // cannot rise keeps its level.
        if (m_level != cur) then = engine::CallFunc::create([this] { levelDown(); });
    } else if (level == cur + 1) {
        levelUp();
    } else if (level < cur) {
        levelDown();
    } else {
        levelUp();
        // The second step lands on the level given, however far above it is.
        then = engine::CallFunc::create([this, level] {
            // Set one below the goal so that levelUp() adds the last level with its picture and
            // effect. Going from 1 to 5, the house shows 2, waits, is set to 4 here and lands on
            // 5.
            m_level = level - 1;
            levelUp();
        });
    }
    if (!then) return;
    engine::Action* steps = engine::Sequence::create({engine::Delay::create(kLevelPause), then});
    steps->setTag(kLevelActionTag);
    runAction(steps);
}

// Unlike a quiet setHouseLev(), level 0 leaves m_type alone here, so the type is up to the caller.
void CHouse::placeLevel(int level) {
    if (!validLevel(level)) {
        engine::log("house %d: level %d is outside 0-%d, ignored", m_housePos, level, kMaxLevel);
        return;
    }
    stopActionsByTag(kLevelActionTag);
    m_level = level;
    updateTexture();
}

void CHouse::floorHouse(bool unowned) {
    // A second step still waiting would write its own level over the 0 set here.
    stopActionsByTag(kLevelActionTag);
    m_level = 0;
    m_type = TYPE_EMPTY;
    if (unowned) {
        // A lot nobody owns shows nobody's domain either.
        m_owner = -1;
        m_marker->setFrame(CGameMap::markerFrame(m_sizeKind, m_owner));
        removeChild(kDomain);
    }
    updateTexture();
    // Comes after updateTexture(), because the offset is taken from the centre of the new picture.
    // It does nothing once the marker has been removed.
    placeDomain();
    playEffect(CMyAnimation::ANI_HOUSE_DOWN, centre());
}

void CHouse::onHouse() {
    const int n = m_sizeKind / 100;
    int kind = CMyAnimation::ANI_ON_SEAT_LAST;
    // Three sizes per seat, in the order in which CMyAnimation::loadGameScenePlist() numbers them:
    // seat 2 with size 300 gives ANI_ON_SEAT_FIRST + 6 + 2. An unowned lot or another size takes
    // the last kind.
    if (m_owner >= 0 && m_owner < kSeats && n >= 1 && n <= 3)
        kind = CMyAnimation::ANI_ON_SEAT_FIRST + m_owner * 3 + (n - 1);
    engine::Node* background = m_marker->parent();
    if (!background) return;
    CMyAnimation* effect = CMyAnimation::create(kind, 0, nullptr);
    const float side = static_cast<float>(std::clamp(n, 1, 3));
    // The effect is a child of the background, so it starts from the house's own position; size
    // 200 moves it by (100, 50).
    effect->setPosition(position() + engine::Vec2(50 * side, 25 * side));
    background->addChild(effect, 2);
    effect->start();
}

void CHouse::shutdown() {
    // Taking the old seal off first keeps a single one under the name, so one reopen() is enough
    // after repeated closings.
    removeChild(kShutdown);
    playEffect(CMyAnimation::ANI_STREET_CLOSED, centre(), kShutdown);
}

void CHouse::reopen() {
    removeChild(kShutdown);
}

void CHouse::doublePrice() {
    // A second card on the same house would leave a seal that the end of the first never takes.
    removeChild(kDoublePrice);
    // The first kDoublePrice is the effect's kind number, the last one this class's child name.
    // The effect stays after its spin, so it has to be removed by that name.
    playEffect(CMyAnimation::kDoublePrice, centre(), kDoublePrice);
}

engine::Sprite* CHouse::stayMarker(int seat) const {
    if (seat < 0 || seat >= kSeats) return nullptr;
    return dynamic_cast<engine::Sprite*>(child(stayMarkerFrame(seat)));
}

void CHouse::stayHotel(int seat, int rounds) {
    if (seat < 0 || seat >= kSeats) {
        engine::log("house %d: hotel guest seat %d is outside 0-3, skipped", m_housePos, seat);
        return;
    }
    // The frame name doubles as the child name, which is how stayMarker() finds the guest again. A
    // second stay of the same seat replaces the first marker.
    const std::string name = stayMarkerFrame(seat);
    removeChild(name);
    engine::Sprite* marker = engine::Sprite::fromFrame(name);
    marker->setAnchor(0.5f, 0);
    marker->setPosition(roofMiddle());
    auto* number = engine::ui::DigitText::create(std::to_string(std::max(rounds, 0)), kStayDigits,
                                                 kDigitWidth, kDigitHeight, '0');
    number->setAnchor(0.5f, 0);
    number->setPosition(marker->contentSize().width / 2, marker->contentSize().height);
    marker->addChild(number, 0, kStayNumber);
    addChild(marker, 3, name);
}

// Also serves as the countdown: with 1 or more rounds left the marker stays and only its number
// changes.
void CHouse::quitHotel(int seat, int rounds) {
    engine::Sprite* marker = stayMarker(seat);
    if (!marker) return;
    if (rounds < 1) {
        marker->removeFromParent();
        return;
    }
    if (auto* number = dynamic_cast<engine::ui::DigitText*>(marker->child(kStayNumber)))
        number->setString(std::to_string(rounds));
}

bool CHouse::onTouchBegan(engine::Touch* touch) {
    if (touch && visibleInTree()) showCardAt(toNodeSpace(touch->location()));
    return true;
}

bool CHouse::showCardAt(engine::Vec2 local) {
    const engine::Size& size = contentSize();
    // The right and top edges are excluded: at width 200, x may be 0 but not 200.
    if (local.x < 0 || local.y < 0 || local.x >= size.width || local.y >= size.height) return false;
    if (m_picture.empty()) return false;
    CGameCfg* cfg = CGameCfg::instance();
    cfg->loadHouseImageData(m_picture);
    const engine::Image* image = cfg->houseImage(m_picture);
    // A picture that did not decode has no pixels to test: no card rather than a guess.
    if (!image || image->empty()) {
        engine::log("house %d: picture %s has no pixels, no card", m_housePos, m_picture.c_str());
        return false;
    }
    const int column = std::clamp(static_cast<int>(local.x) - 1, 0, image->width() - 1);
    // Node y grows upwards while rows grow downwards. With an image 100 high, y = 30 gives row 69
    // and y = 0 gives row 99; the clamp turns the -1 near the top edge into 0.
    const int row = std::clamp(static_cast<int>(static_cast<float>(image->height()) - local.y) - 1,
                               0, image->height() - 1);
    const engine::Image::Pixel px = image->pixel(column, row);
    engine::log("%d, %d, %d, %d", px.r, px.g, px.b, px.a);
    // Only fully transparent pixels count as a miss; a faint shadow still opens the card.
    if (px.a == 0) return false;
    GameScene* game = GameScene::of(scene());
    engine::Node* ui = game ? game->uiLayer() : nullptr;
    if (!ui) return false;
    CHouseTitle* card = CHouseTitle::create(m_sizeKind, m_type, m_level, m_price);
    // The card belongs to the UI layer, so the house's centre goes through world space to reach
    // that layer's coordinates.
    card->setPosition(ui->toNodeSpace(toWorldSpace(centre())));
    ui->addChild(card, CHouseTitle::kZOrder, CHouseTitle::kName);
    return true;
}

std::string CHouse::describe() const {
    return "CHouse " + std::to_string(m_housePos) + " " + Sprite::describe();
}
