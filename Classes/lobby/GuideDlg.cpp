/*
 * Shows the guide data as an index of switches beside one scrolling page per section. loadItems()
 * builds the index and opens its first row; onClickItem() marks the row, builds the page on its
 * first visit and lets displayOp() leave only that page visible. Built pages stay in m_pages, so a
 * later visit only changes visibility. The section id links everything: it is the row's tag, the
 * case in onClickItem() and the number each show method gives to newPage().
 */
#include "lobby/GuideDlg.h"

#include <string>

#include "config/CGameCfg.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/Text.h"
#include "json/Json.h"

using engine::Node;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::CheckBox;
using engine::ui::ListView;
using engine::ui::Text;
using engine::ui::Widget;

namespace {

constexpr float kPageWidth = 700;
constexpr float kPageHeight = 470;

const cJSON* guide() {
    return CGameCfg::instance()->guide();
}

std::string text(const cJSON* obj, const char* key) {
    return json::textOr(obj, key);
}

// The number as text, whether the file holds it as a number or a string.
std::string numText(const cJSON* obj, const char* key) {
    // The whole number is tried first, so 12 and "12" both end up as the text 12 and can be put
    // into picture names.
    if (auto n = json::i32(obj, key)) return std::to_string(*n);
    return json::textOr(obj, key);
}

Text* wrapped(const std::string& s, int size, float width) {
    Text* t = Text::create(s, size);
    t->setColor(engine::Rgb::white());
    t->setAlign(engine::ui::HAlign::Left, engine::ui::VAlign::Top);
    t->setBox(Size(width, 0));
    // Anchored at the top left, so callers place the first line and longer texts run downward.
    t->setAnchor(0, 1);
    return t;
}

// A row on `background`: the name over the wrapped text, both from `left`.
engine::ui::Layout* textRow(const std::string& background, const std::string& rowName, float left,
                            const std::string& name, const std::string& body) {
    engine::ui::Layout* row = engine::ui::Layout::create();
    row->setBackground(background);
    row->setName(rowName);
    // Read after setBackground(), since no size is set here and the layout has only its picture to
    // take one from.
    const Size rs = row->contentSize();
    Text* n = Text::create(name, 22);
    n->setName("NAME");
    n->setColor(engine::Rgb::orange());
    n->setAnchor(0, 1);
    n->setPosition(left, rs.height - 8);
    row->addChild(n, 1);
    // The text gets what remains right of `left`, less a margin of 12: a row 600 wide with left
    // 124 wraps at 464.
    Text* d = wrapped(body, 18, rs.width - left - 12);
    d->setName("DESC");
    d->setPosition(left, rs.height - 36);
    row->addChild(d, 1);
    return row;
}

}  // namespace

GuideDlg::GuideDlg() = default;

GuideDlg* GuideDlg::create() {
    GuideDlg* dlg = engine::make<GuideDlg>();
    return dlg->init() ? dlg : nullptr;
}

bool GuideDlg::init() {
    if (!initFrame()) return false;
    setName("GUIDE");
    // Changes the picture of the sprite that initFrame() made, so it has to come after it.
    background()->setFrame("ui_guide_bg.png");
    loadItems();
    return true;
}

void GuideDlg::loadItems() {
    m_index = ListView::create(Size(300, 470));
    m_index->setName("INDEX");
    m_index->setDirection(engine::ui::ScrollView::Direction::Vertical);
    m_index->setMargin(6);
    m_index->setAnchor(0, 0.5f);
    // The list spans x -500 to -200. Pages start at -180 and are 700 wide, which leaves a gap of
    // 20; change these numbers together.
    m_index->setPosition(-500, -10);
    for (const cJSON* item : json::items(json::array(guide(), "items"))) {
        const int id = json::i32Or(item, "id", 0);
        // The chosen row is disabled while it shows: its disabled picture is the selected one.
        CheckBox* row = CheckBox::create("ui_guide_item.png", "ui_guide_item_on.png", "",
                                         "ui_guide_item_on.png", "");
        // onClickItem() gets the section id back from this tag. An entry without an id gets 0,
        // which has no page.
        row->setTag(id);
        // Touches on a row also go on to the list, so a drag that starts on a row can scroll it.
        row->setSwallow(false);
        row->setName("ITEM_" + std::to_string(id));
        const float midY = row->contentSize().height / 2;
        Sprite* ico = Sprite::fromFrame("ui_guide_item_ico.png");
        ico->setPosition(36, midY);
        row->addChild(ico, 1, "ICO");
        Text* name = Text::create(text(item, "name"), 24);
        name->setColor(engine::Rgb::white());
        name->setShadow(engine::Rgba(0, 0, 0, 255), Vec2(1, -1));
        name->setAnchor(0, 0.5f);
        name->setPosition(72, midY);
        row->addChild(name, 1, "NAME");
        row->onChange([this](CheckBox* sender, bool) { onClickItem(sender); });
        m_index->pushBack(row);
    }
    addChild(m_index, 1);
    // Opens the book as if the first row had been tapped. With no items there is no page at all.
    if (!m_index->items().empty()) onClickItem(dynamic_cast<CheckBox*>(m_index->items().front()));
}

ListView* GuideDlg::page(int id) const {
    // Looks up with find() because operator[] would store a null page for an unknown id, and
    // displayOp() calls every stored page without a check.
    auto it = m_pages.find(id);
    return it == m_pages.end() ? nullptr : it->second;
}

void GuideDlg::onClickItem(CheckBox* sender) {
    if (!sender) return;
    // No earlier choice is remembered, so every row is set again. The chosen one is disabled and
    // cannot be tapped off; all others become tappable.
    for (Widget* w : m_index->items()) {
        auto* row = dynamic_cast<CheckBox*>(w);
        if (!row) continue;
        const bool on = row == sender;
        row->setSelected(on);
        row->setEnabled(!on);
    }
    const int id = sender->tag();
    if (!page(id)) {
        switch (id) {
            case 1:
                showIntro();
                break;
            case 2:
                showGMaps();
                break;
            case 3:
                showCards();
                break;
            case 4:
                showMagic();
                break;
            case 5:
                showNPC();
                break;
            case 6:
                showEvent();
                break;
            case 7:
                showPItem();
                break;
            default:
                // Returning here skips displayOp(), so the page shown before stays visible
                // although the new row is marked.
                engine::log("guide book: no page for section %d", id);
                return;
        }
    }
    displayOp(id);
}

void GuideDlg::displayOp(int id) {
    // An id without a page would hide them all; onClickItem() therefore builds the page before it
    // calls this.
    for (auto& [pid, p] : m_pages)
        p->setVisible(pid == id);
}

ListView* GuideDlg::newPage(int id, const std::string& title, const std::string& desc) {
    ListView* p = ListView::create(Size(kPageWidth, kPageHeight));
    p->setName("PAGE_" + std::to_string(id));
    p->setDirection(engine::ui::ScrollView::Direction::Vertical);
    p->setMargin(8);
    p->setAnchor(0, 0.5f);
    p->setPosition(-180, -10);
    engine::ui::Layout* bar = engine::ui::Layout::create();
    bar->setBackground("ui_guide_grid_title.png");
    bar->setName("TITLE_BAR");
    const Size bs = bar->contentSize();
    Text* t = Text::create(title, 26);
    t->setName("TITLE");
    t->setColor(engine::Rgb::orange());
    t->setAnchor(0, 1);
    // Title and description both hang from the bar's top edge, 6 and 38 points down, so the bar's
    // picture may change height without moving them.
    t->setPosition(12, bs.height - 6);
    bar->addChild(t, 1);
    Text* d = wrapped(desc, 18, bs.width - 24);
    d->setName("DESC");
    d->setPosition(12, bs.height - 38);
    bar->addChild(d, 1);
    p->pushBack(bar);
    addChild(p, 1);
    // Call this once per id. A second page would replace the first in the map, and the first would
    // stay a child that displayOp() no longer reaches.
    m_pages[id] = p;
    return p;
}

void GuideDlg::addRow(ListView* p, const std::string& frame, const std::string& picture,
                      const std::string& name, const std::string& body) {
    // The texts start at 124 because the frame is centred at 60 in the column to their left.
    engine::ui::Layout* row = textRow("ui_guide_item_bar.png", "ROW", 124, name, body);
    Sprite* f = Sprite::fromFrame(frame);
    f->setPosition(60, row->contentSize().height / 2);
    // Under the texts: a card frame reaches into their column.
    row->addChild(f, 0, "FRAME");
    // An empty picture name leaves the bare frame, as the house, grid and NPC rows want.
    if (!picture.empty()) {
        Sprite* pic = Sprite::fromFrame(picture);
        // A child's position counts from the frame's lower left corner, so half the frame's size
        // centres the picture whatever the frame.
        pic->setPosition(f->contentSize().width / 2, f->contentSize().height / 2);
        f->addChild(pic, 1, "PICTURE");
    }
    // The row goes in last, so a caller can fetch it with items().back() to add more to it, as
    // showCards() and showPItem() do.
    p->pushBack(row);
}

void GuideDlg::showIntro() {
    ListView* p = newPage(1, text(guide(), "game_title"), text(guide(), "game_desc"));
    engine::ui::Layout* poster = engine::ui::Layout::create();
    poster->setBackground("ui_guide_game.png");
    poster->setName("POSTER");
    p->pushBack(poster);
    // These rows have no picture, so their texts start at 12 instead of 124.
    for (const cJSON* e : json::items(json::array(guide(), "play")))
        p->pushBack(textRow("ui_guide_play_bg.png", "PLAY", 12, text(e, "name"), text(e, "desc")));
}

void GuideDlg::showGMaps() {
    ListView* p = newPage(2, text(guide(), "house_title"), text(guide(), "house_desc"));
    for (const cJSON* e : json::items(json::array(guide(), "house")))
        addRow(p, "ui_guide_house_fwk.png", "", text(e, "name"), text(e, "desc"));
    // The heading of the event grids is an ordinary row, so it scrolls along between the houses
    // and the grids it introduces.
    addRow(p, "ui_guide_grid_fwk.png", "", text(guide(), "event_grid_title"),
           text(guide(), "event_grid_desc"));
    for (const cJSON* e : json::items(json::array(guide(), "event_grid")))
        addRow(p, "ui_guide_grid_fwk.png", "", text(e, "name"), text(e, "desc"));
}

void GuideDlg::showCards() {
    // Empty texts still produce the title bar, only blank, so the page is laid out like the
    // others.
    ListView* p = newPage(3, "", "");
    for (const cJSON* e : json::items(json::array(guide(), "propcard"))) {
        addRow(p, "propcard_frame.png", "card" + numText(e, "id") + ".png", text(e, "name"),
               text(e, "desc") + "\n" + text(e, "usage"));
        // The price in gems beside the name.
        Node* row = p->items().back();
        Sprite* gem = Sprite::fromFrame("ico_gem.png");
        // Measured from the row's right edge: the gem is centred 90 points in, and the price
        // starts 70 points in and grows to the right.
        gem->setPosition(row->contentSize().width - 90, row->contentSize().height - 20);
        row->addChild(gem, 1, "GEM");
        auto* price =
            engine::ui::DigitText::create(numText(e, "price"), "Common/lev_num.png", 15, 24, '0');
        price->setName("PRICE");
        price->setAnchor(0, 0.5f);
        price->setPosition(row->contentSize().width - 70, row->contentSize().height - 20);
        row->addChild(price, 1);
    }
}

void GuideDlg::showMagic() {
    ListView* p = newPage(4, "", "");
    for (const cJSON* e : json::items(json::array(guide(), "magic")))
        addRow(p, "propcard_frame.png", "card" + numText(e, "id") + ".png", text(e, "name"),
               text(e, "desc") + "\n" + text(e, "usage"));
}

void GuideDlg::showNPC() {
    // Each entry below passes an empty name, so only its description appears beside the frame.
    ListView* p = newPage(5, text(guide(), "npc_title"), text(guide(), "npc_desc"));
    for (const cJSON* e : json::items(json::array(guide(), "npc")))
        addRow(p, "ui_guide_npc_fwk.png", "", "", text(e, "desc"));
}

void GuideDlg::showEvent() {
    // Pictures are found by id: the entry with id 3 shows pic_news_3.png.
    ListView* p = newPage(6, text(guide(), "news_title"), text(guide(), "news_desc"));
    for (const cJSON* e : json::items(json::array(guide(), "rnd_event")))
        addRow(p, "ui_guide_house_fwk.png", "pic_news_" + numText(e, "id") + ".png", "",
               text(e, "desc"));
}

void GuideDlg::showPItem() {
    ListView* p = newPage(7, text(guide(), "propitem_title"), text(guide(), "propitem_desc"));
    for (const cJSON* e : json::items(json::array(guide(), "propitem"))) {
        // The bonus takes the place of a name: luckv 5 and cashpct 10 read "+5 / +10%".
        const std::string bonus = "+" + numText(e, "luckv") + " / +" + numText(e, "cashpct") + "%";
        addRow(p, "ui_guide_npc_fwk.png", "item_" + numText(e, "id") + ".png", bonus,
               text(e, "desc"));
        Node* row = p->items().back();
        // The cards start at the texts' left edge and advance by their own width plus 4: cards 40
        // wide stand at 124, 168 and 212.
        float x = 124;
        int n = 0;
        for (const cJSON* c : json::items(json::array(e, "pcard"))) {
            const std::optional<int32_t> id = json::asI32(c);
            // A skipped entry uses neither a place nor a number, so the cards stay close together
            // and their names run on from PCARD_0.
            if (!id) continue;
            Sprite* card = Sprite::fromFrame("card_" + std::to_string(*id) + ".png");
            card->setAnchor(0, 0);
            card->setPosition(x, 6);
            row->addChild(card, 1, "PCARD_" + std::to_string(n++));
            x += card->contentSize().width + 4;
        }
    }
}
