/*
 * Shows the areas of the entry answer as buttons on a dark popup over the launch scene. create
 * builds everything in one go: init sets up the shade, the title and a swallowing touch listener,
 * and loadArea adds the rows of buttons. A button hands its area to Launch::changeArea and then
 * closes the popup, while a touch outside the popup just closes it. Both ways end in close, which
 * removes the node through an action rather than at once.
 */
#include "launch/CArea.h"

#include <string>

#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/InstantActions.h"
#include "engine/Log.h"
#include "engine/TouchListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "launch/Launch.h"

using namespace engine;

namespace {
// Tags the removal action, so that close can tell that one is already running.
constexpr int kCloseTag = 1;
}

CArea::CArea() : ColorLayer(Rgba(0, 0, 0, 255), kWidth, kHeight) {}

CArea* CArea::create(Launch* launch) {
    auto* popup = make<CArea>();
    popup->init(launch);
    return popup;
}

bool CArea::init(Launch* launch) {
    const Size vs = Director::getInstance()->visibleSize();
    setOpacity(160);
    setCascadeOpacity(false);  // the buttons and the title stay opaque
    // Centred across the screen: a width of 1280 gives x = (1280 - 512) / 2 = 384.
    setPosition((vs.width - kWidth) / 2, 64);

    ui::Text* title = ui::Text::create(CGameCfg::instance()->nameText("area_title"), 24);
    title->setColor(Rgb::orange());
    title->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
    title->setAnchor(0, 1);
    title->setPosition(8, kHeight - 8);
    addChild(title, 0, "TITLE");

    TouchListener* touches = TouchListener::create();
    touches->setSwallow(true);
    touches->onBegan = [this](Touch* t) { return onTouchBegan(t); };
    Director::getInstance()->input().addTouchListener(touches, this);

    loadArea(launch);
    return true;
}

// Nests horizontal lists in a vertical one. With no areas the list stays empty, and a touch
// outside is the one way to close.
void CArea::loadArea(Launch* launch) {
    ui::ListView* rows = ui::ListView::create(Size(kWidth, 200));
    rows->setDirection(ui::ScrollView::Direction::Vertical);
    rows->setMargin(16);
    rows->setAnchor(0, 1);
    rows->setPosition(8, kHeight - 52);
    addChild(rows, 0, "AREAS");

    const auto& areas = launch->entryInfo().areas();
    ui::ListView* row = nullptr;
    RefPtr<Launch> owner(launch);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // Indexes 0, 3, 6 and so on open a new row, so 7 areas make rows of 3, 3 and 1. Index 0
        // always does, so row is set before the first button is pushed.
        if (i % 3 == 0) {
            row = ui::ListView::create(Size(kWidth, 36));
            row->setDirection(ui::ScrollView::Direction::Horizontal);
            row->setMargin(32);
            row->setGravity(ui::ListView::Gravity::Center);
            rows->pushBack(row);
        }
        const CEntryInfo::Area& area = areas[i];
        ui::Button* button = ui::Button::create("btn_area_bar.png");
        button->setTitle("[" + std::to_string(i + 1) + "]" + area.name, 22);
        button->title()->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
        button->setTag(area.id);
        button->setName("AREA_" + std::to_string(i + 1));
        // The handler runs long after this loop, so it gets its own copies of the id and name
        // instead of the reference into the area list.
        const int id = area.id;
        const std::string name = area.name;
        button->onClick([this, owner, id, name](ui::Widget*) {
            owner->changeArea(id, name.c_str());
            close();
        });
        row->pushBack(button);
    }
}

bool CArea::onTouchBegan(Touch* touch) {
    const Vec2 p = toNodeSpace(touch->location());
    log("X=%f Y=%f", p.x, p.y);
    // The point is in the popup's own space, as contentRect is. The touch is claimed either way,
    // so with swallowing on it does not go on to what lies below.
    if (!contentRect().contains(p)) close();
    return true;
}

void CArea::close() {
    // Not from inside the touch that asked: the dispatcher is still walking its listeners.
    if (actionByTag(kCloseTag) != nullptr) return;
    Action* remove = RemoveSelf::create();
    remove->setTag(kCloseTag);
    runAction(remove);
}
