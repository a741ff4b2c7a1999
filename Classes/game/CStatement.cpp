/*
 * Lays out the end-of-game statement from the JSON record. init sizes the list for the number of
 * nodes, then asks heroOf for each seat's figure and hands both to column. The rank picture
 * follows from a node's place in the list alone, so the record's order matters. The figures are
 * the game's own heroes, not copies: building a column takes the hero away from its former parent.
 */
#include "game/CStatement.h"

#include <algorithm>
#include <string>

#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"

using engine::Size;
using engine::Sprite;

namespace {

// Winners come first: one of them in a game of two, two in a game of four.
int firstRankCount(int nodes) {
    // Three nodes count as a small game and get a single first rank.
    return nodes >= 4 ? 2 : 1;
}

}  // namespace

CStatement::CStatement() = default;

CStatement* CStatement::create(const cJSON* nodes, const HeroOf& heroOf) {
    CStatement* s = engine::make<CStatement>();
    return s->init(nodes, heroOf) ? s : nullptr;
}

bool CStatement::init(const cJSON* nodes, const HeroOf& heroOf) {
    const Size vis = engine::Director::getInstance()->visibleSize();
    setDirection(Direction::Horizontal);
    setMargin(kGap);
    setAnchor(0.5f, 0);
    const int count = json::size(nodes);
    const float barWidth = Sprite::fromFrame("statement_exp_bar.png")->contentSize().width;
    // The last column has no gap after it: four bars 200 wide take 216 * 4 - 16 = 848. An empty
    // record would give -16, which is raised to 0.
    setContentSize(Size(std::max(0.0f, (barWidth + kGap) * count - kGap), vis.height));
    const int ranked = firstRankCount(count);
    int i = 0;
    for (const cJSON* node : json::items(nodes)) {
        const int seat = json::i32Or(node, "seat", -1);
        // An empty heroOf is allowed and counts as no hero for any seat.
        CHero* hero = heroOf ? heroOf(seat) : nullptr;
        if (!hero) engine::log("statement: seat %d has no hero, its column has no figure", seat);
        pushBack(column(node, i < ranked, hero));
        ++i;
    }
    return true;
}

// Stacks one column from the bottom up: three bars, the rank mark, then the hero. A value missing
// from the node shows as 0, and a missing seat names the column "SEAT-1".
engine::ui::Layout* CStatement::column(const cJSON* node, bool firstRank, CHero* hero) const {
    const Size vis = engine::Director::getInstance()->visibleSize();
    Sprite* exp = Sprite::fromFrame("statement_exp_bar.png");
    const Size bar = exp->contentSize();
    engine::ui::Layout* col = engine::ui::Layout::create(Size(bar.width, vis.height));
    col->setName("SEAT" + std::to_string(json::i32Or(node, "seat", -1)));

    struct Row {
        Sprite* bar;
        const char* name;
        const char* key;
    };
    // The sprite already loaded for measuring becomes the first row. Its size also spaces the
    // other rows, so with a bar 60 high they stand at 0, 60 and 120 and the rank mark at 180.
    const Row rows[] = {{exp, kExpBar, "exp"},
                        {Sprite::fromFrame("statement_coin_bar.png"), kCoinBar, "coins"},
                        {Sprite::fromFrame("statement_wealth_bar.png"), kWealthBar, "wealth"}};
    float y = 0;
    for (const Row& r : rows) {
        r.bar->setAnchor(0.5f, 0);
        r.bar->setPosition(bar.width / 2, y);
        engine::ui::Text* value =
            engine::ui::Text::create(std::to_string(json::i32Or(node, r.key, 0)), kValueSize);
        value->setColor(engine::Rgb::white());
        value->setAnchor(0, 0.5f);
        value->setPosition(bar.width / 2 + 4, bar.height / 2);
        r.bar->addChild(value, 0, kValue);
        col->addChild(r.bar, 0, r.name);
        y += bar.height;
    }
    Sprite* rank = Sprite::fromFrame(firstRank ? "statement_rank1.png" : "statement_rank2.png");
    rank->setAnchor(0.5f, 0);
    rank->setPosition(bar.width / 2, y);
    col->addChild(rank, 0, kRank);

    if (hero) {
        // Held by the scene's registry while it changes parents.
        engine::RefPtr<CHero> keep(hero);
        hero->removeFromParent();
        hero->setVisible(true);
        hero->turnWest();
        hero->showIdle();
        // The hero stands on the top edge of the rank mark, then moves by its configured offset; a
        // hero without an entry stays there.
        engine::Vec2 at(bar.width / 2, y + rank->contentSize().height);
        const auto& offsets = CGameCfg::instance()->heroOffsets();
        const auto off = offsets.find(hero->heroId());
        if (off != offsets.end()) at = at + engine::Vec2(off->second.x, off->second.y);
        hero->setPosition(at);
        // z-order 1 draws the figure over the bars and the rank mark where they overlap.
        col->addChild(hero, 1, kHero);
    }
    return col;
}
