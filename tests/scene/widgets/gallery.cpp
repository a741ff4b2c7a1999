// Every widget of the engine on one screen, with pictures drawn in code (no files needed).
//   widget_gallery                        a window (Escape or closing it quits)
//   widget_gallery --headless --out FILE  renders a few frames off-screen and saves a PNG
//   widget_gallery --window --frames N --out FILE   a window that closes itself after N frames
//   widget_gallery --headless --stats     draws 300 frames and prints one JSON line of timings
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/ProgressTimer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/TouchListener.h"
#include "engine/View.h"
#include "engine/testing/Showcase.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/DrawNode.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"

using namespace engine;
using namespace engine::ui;

namespace {

// An RGBA picture in memory, top row first, on which the gallery's frames and textures are painted
// before texture() turns it into an engine texture.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    // Zero bytes mean alpha 0, so whatever is not painted stays transparent.
    Canvas(int width, int height)
        : w(width), h(height), px(static_cast<std::size_t>(width * height * 4), 0) {}
    // Points outside the canvas are ignored, so shapes may run over its edge. The colour replaces
    // the old pixel, alpha included, without blending.
    void set(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        // Pixels lie row by row at four bytes each: on a canvas 150 wide, (2, 1) starts at byte
        // (150 + 2) * 4 = 608.
        uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    // The end column and row are left out, so fill(3, 1, 12, 4) paints 9 x 3 pixels. Bounds that
    // are equal or reversed paint nothing.
    void fill(int x0, int y0, int x1, int y1, Rgba c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    Texture* texture(const std::string& name) const {
        return Texture::createFromRgba(px.data(), w, h, name);
    }
};

// A rounded panel with a darker rim, registered as a frame.
void panelFrame(const std::string& name, int w, int h, Rgb body, int radius = 8) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // How far the pixel lies beyond the nearest corner centre, or 0 between the corners.
            // With w 40 and radius 6, x = 2 gives 4, x = 20 gives 0 and x = 39 gives 6.
            int dx = std::max({radius - x, x - (w - 1 - radius), 0});
            int dy = std::max({radius - y, y - (h - 1 - radius), 0});
            float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            // Outside the corner arc the pixel stays transparent. For radius 6, the corner pixel
            // (0, 0) is about 8.5 away and is skipped.
            if (d > radius) continue;
            // The rim is two pixels wide on the arcs and on the straight sides, and takes half the
            // body colour in place of the shading.
            bool rim = d > radius - 2 || x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            // Row 0 is the top, so the body darkens downwards: a panel 48 high has full colour at
            // the top, 0.875 of it at row 24 and a little over 0.75 at the bottom.
            float shade = 1.0f - 0.25f * static_cast<float>(y) / static_cast<float>(h);
            Rgb k = rim ? Rgb(body.r / 2, body.g / 2, body.b / 2)
                        : Rgb(static_cast<uint8_t>(body.r * shade),
                              static_cast<uint8_t>(body.g * shade),
                              static_cast<uint8_t>(body.b * shade));
            c.set(x, y, Rgba(k, 255));
        }
    }
    Texture* t = c.texture(name);
    Director::getInstance()->frameCache().addSpriteFrame(
        SpriteFrame::create(t, Rect(0, 0, static_cast<float>(w), static_cast<float>(h))), name);
}

// Registers a filled circle as a frame. The pixels around it keep alpha 0, which lets the same
// picture serve as a round clipping mask.
void discFrame(const std::string& name, int size, Rgba color) {
    Canvas c(size, size);
    float r = static_cast<float>(size) / 2;
    // Distances are taken from pixel centres, hence the added half, so the circle is symmetric. At
    // size 96 the radius is 48: pixel (0, 48) is about 47.5 away and painted, while the corner (0,
    // 0) is about 67 away and is not.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::hypot(static_cast<float>(x) + 0.5f - r, static_cast<float>(y) + 0.5f - r) <= r)
                c.set(x, y, color);
    Texture* t = c.texture(name);
    Director::getInstance()->frameCache().addSpriteFrame(
        SpriteFrame::create(t, Rect(0, 0, static_cast<float>(size), static_cast<float>(size))),
        name);
}

// Registers an X on a transparent ground, used as the tick that lies over the check box pictures.
void crossFrame(const std::string& name, int size, Rgba color) {
    Canvas c(size, size);
    // Each column gets two vertical runs of five pixels, one per diagonal. At size 40 the columns
    // run from 6 to 33, so the strokes keep clear of the picture's edge.
    for (int i = 6; i < size - 6; ++i)
        for (int k = -2; k <= 2; ++k) {
            c.set(i, i + k, color);
            c.set(i, size - 1 - i + k, color);
        }
    Texture* t = c.texture(name);
    Director::getInstance()->frameCache().addSpriteFrame(
        SpriteFrame::create(t, Rect(0, 0, static_cast<float>(size), static_cast<float>(size))),
        name);
}

// Returns a texture without registering a frame, so callers make sprites from the pointer and not
// by name.
Texture* checkerTexture(int w, int h, int cell) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A cell is dark when its column and row numbers add up to an odd number: with 25
            // pixel cells, (30, 10) is in column 1, row 0 and is dark.
            bool dark = ((x / cell) + (y / cell)) % 2 != 0;
            c.set(x, y, dark ? Rgba(60, 110, 70, 255) : Rgba(170, 200, 150, 255));
        }
    // A marked centre so the scrolling shows.
    c.fill(w / 2 - 20, h / 2 - 20, w / 2 + 20, h / 2 + 20, Rgba(220, 60, 60, 255));
    return c.texture("checker");
}

// Ten seven-segment digits of 15 x 24, '0' first, as a character map in the texture cache.
void digitMap(const std::string& key) {
    // Indexed by digit, each string lists the lit bars: a is the top, b and c the right side, d
    // the bottom, e and f the left side, g the middle. The 1 is "bc", the two right-hand bars.
    static const char* kSegments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                        "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    Canvas c(150, 24);
    for (int d = 0; d < 10; ++d) {
        // Left edge of the digit's cell, 30 for the digit 2. The bars use columns 1 to 13 of the
        // 15, so neighbouring digits do not touch.
        int ox = d * 15;
        for (const char* s = kSegments[d]; *s; ++s) {
            Rgba k(255, 220, 80, 255);
            switch (*s) {
                case 'a':
                    c.fill(ox + 3, 1, ox + 12, 4, k);
                    break;
                case 'b':
                    c.fill(ox + 11, 2, ox + 14, 12, k);
                    break;
                case 'c':
                    c.fill(ox + 11, 12, ox + 14, 22, k);
                    break;
                case 'd':
                    c.fill(ox + 3, 20, ox + 12, 23, k);
                    break;
                case 'e':
                    c.fill(ox + 1, 12, ox + 4, 22, k);
                    break;
                case 'f':
                    c.fill(ox + 1, 2, ox + 4, 12, k);
                    break;
                case 'g':
                    c.fill(ox + 3, 10, ox + 12, 13, k);
                    break;
            }
        }
    }
    // The map goes into the texture cache, not the frame cache, and DigitText is later given the
    // same key.
    Director::getInstance()->textureCache().add(key, c.texture(key));
}

// Adds a small label whose bottom-left corner is at the given point, above siblings with an order
// below 5. The text is returned because some callers change it later from callbacks.
Text* caption(Node* parent, const std::string& s, Vec2 at) {
    Text* t = Text::create(s, 16);
    t->setColor(Rgb(200, 210, 240));
    t->setAnchor(0, 0);
    t->setPosition(at);
    parent->addChild(t, 5);
    return t;
}

// Paints and registers the pictures, then builds a scene of four columns side by side, each with
// positions counted from its own corner. Callbacks hold plain pointers to labels in the same
// scene. The node names matter: main() finds the clipping nodes through them.
Scene* buildGallery() {
    // The pictures come first because the widgets below ask for them by name and there are no
    // files to fall back on.
    panelFrame("g_btn.png", 150, 48, Rgb(60, 120, 220));
    panelFrame("g_btn_p.png", 150, 48, Rgb(240, 150, 40));
    panelFrame("g_btn_d.png", 150, 48, Rgb(120, 120, 120));
    panelFrame("g_box.png", 40, 40, Rgb(70, 70, 90), 6);
    panelFrame("g_box_on.png", 40, 40, Rgb(90, 160, 90), 6);
    crossFrame("g_cross.png", 40, Rgba(255, 255, 255, 255));
    panelFrame("g_box_d.png", 40, 40, Rgb(50, 50, 50), 6);
    crossFrame("g_cross_d.png", 40, Rgba(150, 150, 150, 255));
    panelFrame("g_bar_bg.png", 300, 24, Rgb(40, 40, 50), 10);
    panelFrame("g_bar.png", 300, 24, Rgb(80, 210, 90), 10);
    panelFrame("g_panel.png", 290, 200, Rgb(44, 52, 84), 12);
    panelFrame("g_row.png", 250, 34, Rgb(70, 80, 120), 6);
    discFrame("circle_mask.png", 96, Rgba(255, 255, 255, 255));
    discFrame("g_timer.png", 80, Rgba(120, 200, 255, 255));
    digitMap("g_digits.png");

    Scene* scene = Scene::create();
    Size vs = Director::getInstance()->visibleSize();
    // The low order keeps the backdrop behind the columns.
    scene->addChild(ColorLayer::create(Rgba(22, 26, 44, 255)), -10);

    Text* title = Text::create("Widget gallery", 36);
    title->setShadow(Rgba(0, 0, 0, 255), Vec2(2, -2), 2);
    title->setPosition(vs.width / 2, vs.height - 30);
    scene->addChild(title, 10, std::string("TITLE"));

    // --- column 1: buttons, check boxes, text field, loading bar ---
    Layout* col1 = Layout::create();
    col1->setBackground("g_panel.png");
    // Set after the background, so the column ends up 300 x 640 although its picture is 290 x 200.
    col1->setContentSize(Size(300, 640));
    col1->setPosition(10, 10);
    scene->addChild(col1, 0, std::string("BUTTONS"));
    caption(col1, "Button: normal / disabled / dim", Vec2(12, 612));
    const char* names[3] = {"Play", "Locked", "Dim"};
    // Created before the buttons because their callbacks capture this pointer.
    Text* clicks = caption(col1, "clicks: 0", Vec2(12, 440));
    for (int i = 0; i < 3; ++i) {
        Button* b = Button::create("g_btn.png", "g_btn_p.png", "g_btn_d.png");
        b->setTitle(names[i], 22);
        b->title()->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
        // Two buttons to a row: 0 is at (85, 570), 1 at (220, 570) and 2 at (85, 510).
        b->setPosition(85 + (i % 2) * 135, 570 - (i / 2) * 60);
        b->setScale(i == 0 ? 1.0f : 0.75f);
        if (i == 1) b->setEnabled(false);
        // Only the look is changed here. The button is not disabled, unlike the one before it.
        if (i == 2) b->setBright(false);
        b->onClick([clicks](Widget*) {
            // The three buttons share this one lambda, and therefore this one counter, so the
            // label shows the total of their clicks.
            static int n = 0;
            clicks->setString("clicks: " + std::to_string(++n));
        });
        col1->addChild(b, 1, std::string("BTN") + std::to_string(i));
    }
    caption(col1, "CheckBox: off, on, on + disabled", Vec2(12, 410));
    for (int i = 0; i < 3; ++i) {
        CheckBox* c = CheckBox::create("g_box.png", "g_box_on.png", "g_cross.png", "g_box_d.png",
                                       "g_cross_d.png");
        c->setPosition(40 + i * 60, 375);
        // The first box starts off and the other two on, as the caption says.
        c->setSelected(i > 0);
        if (i == 2) c->setEnabled(false);
        col1->addChild(c, 1, std::string("BOX") + std::to_string(i));
    }
    caption(col1, "TextField: placeholder / password", Vec2(12, 325));
    TextField* name = TextField::create("user name", 24);
    name->setBox(Size(260, 36));
    name->setAnchor(0, 0.5f);
    name->setPosition(20, 300);
    name->setMaxLength(16);
    col1->addChild(name, 1, std::string("USER"));
    TextField* pw = TextField::create("password", 24);
    pw->setBox(Size(260, 36));
    pw->setAnchor(0, 0.5f);
    pw->setPosition(20, 260);
    pw->setPassword(true);
    pw->setString("hunter2");
    pw->setColor(Rgb(255, 200, 120));
    col1->addChild(pw, 1, std::string("PW"));
    // Outlines for the two fields. The upper box covers x 20 to 280 and y 282 to 318, so its frame
    // leaves 4 pixels at the sides and 2 above and below. The order 0 keeps the frames behind the
    // fields.
    DrawNode* fieldFrames = DrawNode::create();
    fieldFrames->rect({16, 280}, {284, 320}, Rgba(120, 130, 170, 255));
    fieldFrames->rect({16, 240}, {284, 280}, Rgba(120, 130, 170, 255));
    col1->addChild(fieldFrames, 0);

    caption(col1, "LoadingBar", Vec2(12, 200));
    ImageView* barBg = ImageView::create("g_bar_bg.png");
    barBg->setAnchor(0, 0);
    barBg->setPosition(0, 170);
    LoadingBar* bar = LoadingBar::create("g_bar.png", 0);
    bar->setAnchor(0, 0);
    // The bar and its label are children of the background picture, so the three move as one.
    barBg->addChild(bar, 0, std::string("BAR"));
    Text* pct = Text::create("0%", 16);
    // The middle of the 300 x 24 background.
    pct->setPosition(150, 12);
    barBg->addChild(pct, 1);
    col1->addChild(barBg, 1, std::string("LOADING_BAR"));
    // Adds one percent every thirtieth of a second, so a run from 0 to 100 takes a little over
    // three seconds before it starts again.
    bar->runAction(RepeatForever::create(
        Sequence::create({Delay::create(1.0f / 30), CallFunc::create([bar, pct] {
                              // 100 is shown for one step, then the next step goes back to 0.
                              float p = bar->percent() >= 100 ? 0 : bar->percent() + 1;
                              bar->setPercent(p);
                              pct->setString(std::to_string(static_cast<int>(p)) + "%");
                          })})));
    // Only the bar gets the starting value. The label keeps "0%" until the first step, which sets
    // both to 63.
    bar->setPercent(62);

    caption(col1, "DigitText and ProgressTimer", Vec2(12, 130));
    // The last argument names the character of the first glyph, matching digitMap, which paints
    // '0' first.
    DigitText* digits = DigitText::create("2048", "g_digits.png", 15, 24, '0');
    digits->setScale(2);
    digits->setPosition(80, 80);
    col1->addChild(digits, 1, std::string("NUM"));
    ProgressTimer* pt = ProgressTimer::create("g_timer.png");
    pt->setReverse(true);
    pt->setPosition(230, 70);
    pt->setPercentage(70);
    // Empties the timer from 100 to 0 every six seconds, so the 70 set above holds only until the
    // action takes over.
    pt->runAction(RepeatForever::create(ProgressFromTo::create(6.0f, 100, 0)));
    col1->addChild(pt, 1, std::string("PT"));

    // --- column 2: texts ---
    Layout* col2 = Layout::create(Size(300, 640));
    col2->setBackgroundColor(Rgba(36, 42, 70, 255));
    col2->setPosition(320, 10);
    scene->addChild(col2, 0, std::string("TEXTS"));
    caption(col2, "Text with effects", Vec2(12, 612));
    struct Sample {
        const char* s;
        int size;
        Rgb color;
        int effect;
    } samples[] = {{"Plain 20", 20, Rgb::white(), 0},
                   {"Outline orange", 24, Rgb::white(), 1},
                   {"Glow black", 26, Rgb(0, 255, 255), 2},
                   {"Shadow (1,-1)", 28, Rgb(252, 225, 197), 3},
                   {"Blurred shadow", 30, Rgb(135, 206, 235), 4}};
    for (int i = 0; i < 5; ++i) {
        Text* t = Text::create(samples[i].s, samples[i].size);
        t->setColor(samples[i].color);
        // The effect number picks at most one of these: 1 outline, 2 glow, 3 hard shadow, 4
        // blurred shadow. The plain sample has 0 and gets none.
        if (samples[i].effect == 1) t->setOutline(Rgb::orange(), 1);
        if (samples[i].effect == 2) t->setGlow(Rgb::black());
        if (samples[i].effect == 3) t->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
        if (samples[i].effect == 4) t->setShadow(Rgba(0, 0, 0, 255), Vec2(2, -2), 4);
        t->setAnchor(0, 0.5f);
        t->setPosition(16, 580 - i * 44);
        col2->addChild(t, 1);
    }
    caption(col2, "Wrapped in a 268 x 150 box, centred", Vec2(12, 345));
    Text* box = Text::create(
        "A text box wraps between words at its width, and where a word is longer than the box "
        "it breaks between letters: Antidisestablishmentarianism.",
        18);
    box->setBox(Size(268, 150));
    box->setAlign(HAlign::Center, VAlign::Top);
    // Anchored at its top-left corner, the box hangs from y 335 down to 185, which is just the
    // area that boxFrame outlines.
    box->setAnchor(0, 1);
    box->setPosition(16, 335);
    col2->addChild(box, 1);
    DrawNode* boxFrame = DrawNode::create();
    boxFrame->rect({16, 185}, {284, 335}, Rgba(90, 100, 150, 255));
    col2->addChild(boxFrame, 0);
    caption(col2, "DrawNode", Vec2(12, 150));
    // The node stays at the column's origin, so the shapes are given in the column's own
    // coordinates.
    DrawNode* shapes = DrawNode::create();
    shapes->rect({20, 20}, {120, 130}, Rgba(0, 255, 0, 255), 2);
    shapes->solidRect({140, 20}, {200, 80}, Rgba(230, 80, 80, 255));
    shapes->solidPolygon({{220, 20}, {280, 20}, {250, 80}}, Rgba(240, 200, 60, 255));
    shapes->line({140, 100}, {280, 130}, Rgba(200, 200, 255, 255), 3);
    shapes->dot({70, 75}, 20, Rgba(80, 160, 255, 255));
    col2->addChild(shapes, 1);

    // --- column 3: list view and page view ---
    Layout* col3 = Layout::create(Size(300, 640));
    col3->setBackgroundColor(Rgba(36, 42, 70, 255));
    col3->setPosition(630, 10);
    scene->addChild(col3, 0, std::string("LISTS"));
    caption(col3, "ListView (drag; tap a row)", Vec2(12, 612));
    ListView* list = ListView::create(Size(260, 280));
    // Twelve rows of 34 and eleven gaps of 6 need 474 pixels, more than the 280 in view, so there
    // is something to scroll.
    list->setMargin(6);
    list->setPosition(20, 320);
    col3->addChild(list, 1, std::string("LIST"));
    Text* picked = caption(col3, "selected: -", Vec2(12, 296));
    for (int i = 0; i < 12; ++i) {
        Layout* row = Layout::create();
        row->setBackground("g_row.png");
        row->setTouchEnabled(true);
        // The row reacts to touches but does not keep them to itself, so a drag that begins on a
        // row can still reach the list.
        row->setSwallow(false);
        Text* t = Text::create("Row " + std::to_string(i + 1), 18);
        t->setAnchor(0, 0.5f);
        // Half the row picture's height of 34, which centres the text because its anchor is at
        // mid-height.
        t->setPosition(12, 17);
        row->addChild(t);
        list->pushBack(row);
    }
    list->onSelect([picked](ListView* l, ListView::Select phase) {
        // Indexes count from 0 and the row titles from 1, hence the added one.
        if (phase == ListView::Select::End)
            picked->setString("selected: row " + std::to_string(l->selectedIndex() + 1));
    });
    caption(col3, "PageView (swipe)", Vec2(12, 262));
    PageView* pages = PageView::create(Size(260, 200));
    pages->setPosition(20, 50);
    col3->addChild(pages, 1, std::string("PAGES"));
    const Rgba pageColors[3] = {Rgba(150, 70, 70, 255), Rgba(70, 140, 80, 255),
                                Rgba(70, 90, 160, 255)};
    for (int i = 0; i < 3; ++i) {
        Layout* p = pages->addPage();
        p->setBackgroundColor(pageColors[i]);
        Text* t = Text::create("map" + std::to_string(i + 1), 40);
        // The middle of the 260 x 200 page.
        t->setPosition(130, 100);
        p->addChild(t);
    }
    // The starting text is written by hand because the callback below runs on a page turn. It adds
    // one, as page() counts from 0.
    Text* pageNo = caption(col3, "1 / 3", Vec2(130, 20));
    pages->onTurn([pageNo](PageView* p) {
        pageNo->setString(std::to_string(p->page() + 1) + " / " + std::to_string(p->pageCount()));
    });

    // --- column 4: scroll view, image views, clipping ---
    Layout* col4 = Layout::create(Size(330, 640));
    col4->setBackgroundColor(Rgba(36, 42, 70, 255));
    col4->setPosition(940, 10);
    scene->addChild(col4, 0, std::string("VIEWS"));
    caption(col4, "ScrollView, both ways", Vec2(12, 612));
    ScrollView* sv = ScrollView::create(Size(300, 200));
    sv->setDirection(ScrollView::Direction::Both);
    // Larger than the 300 x 200 view in both directions, so both can scroll. The same texture is
    // used again for the round picture below.
    Texture* checker = checkerTexture(700, 500, 25);
    sv->setInnerSize(checker->size());
    Sprite* map = Sprite::fromTexture(checker);
    // With its corner on the inner area's corner, the map covers that area exactly.
    map->setAnchor(0, 0);
    sv->addChild(map);
    // An offset of (-200, -150) brings the map's middle, (350, 250), to the view's middle, (150,
    // 100), so the red mark shows at the start.
    sv->setInnerPosition(Vec2((300 - 700) / 2.0f, (200 - 500) / 2.0f));
    sv->setPosition(15, 400);
    col4->addChild(sv, 1, std::string("ROOT"));

    caption(col4, "ImageView, natural and 72 x 72", Vec2(12, 370));
    ImageView* iv = ImageView::create("g_btn.png");
    iv->setPosition(90, 330);
    col4->addChild(iv, 1);
    ImageView* sq = ImageView::create("g_btn_p.png");
    sq->stretchTo(72, 72);
    sq->setPosition(240, 330);
    col4->addChild(sq, 1);

    caption(col4, "ClippingNode: circle / inverted hole", Vec2(12, 260));
    ClippingNode* round = ClippingNode::create(Sprite::fromFrame("circle_mask.png"));
    round->setPosition(80, 180);
    // The disc picture is transparent around the circle. The threshold keeps those pixels out of
    // the stencil, so the content is cut to a circle and not to a square.
    round->setAlphaThreshold(0.1f);
    Sprite* face = Sprite::fromTexture(checker);
    // Scaled to 210 x 150, the texture still covers the whole 96 pixel circle.
    face->setScale(0.3f);
    round->addChild(face);
    col4->addChild(round, 1, std::string("HEAD"));
    ClippingNode* hole = ClippingNode::create();
    DrawNode* holeShape = DrawNode::create();
    // The hole, 90 x 80, is centred on (240, 180), as are the dark layer and the button under it.
    holeShape->solidRect({195, 140}, {285, 220}, Rgba(255, 255, 255, 255));
    hole->setStencil(holeShape);
    // Inverted, the content is drawn where the stencil is not. The dark layer therefore leaves the
    // button's middle bright and dims its ends.
    hole->setInverted(true);
    ColorLayer* dark = ColorLayer::create(Rgba(0, 0, 0, 160), 160, 160);
    dark->setPosition(160, 100);
    ImageView* under = ImageView::create("g_btn_p.png");
    under->setPosition(240, 180);
    // Must stay below the clipping node's order of 2, or the dark layer would not cover it.
    col4->addChild(under, 1);
    hole->addChild(dark);
    col4->addChild(hole, 2, std::string("GUIDING_CLID"));

    caption(col4, "ColorLayer 50% over a button", Vec2(12, 70));
    ImageView* lit = ImageView::create("g_btn.png");
    lit->setPosition(165, 40);
    col4->addChild(lit, 1);
    // Covers x 165 to 245, while the button spans 90 to 240, so the right half is dimmed and the
    // left half stays plain for comparison.
    ColorLayer* veil = ColorLayer::create(Rgba(0, 0, 0, 128), 80, 60);
    veil->setPosition(165, 10);
    col4->addChild(veil, 2);

    KeyListener* keys = KeyListener::create();
    keys->onReleased = [](int code) {
        if (code == Key::Back) Director::getInstance()->end();
    };
    Director::getInstance()->input().addKeyListener(keys, scene);
    return scene;
}

}  // namespace

// Reads the options, opens the view, runs the gallery and then optionally measures and saves it.
// Returns 2 for bad arguments, 1 when the view cannot open or the capture fails, 0 after a capture
// that worked, and otherwise the result of runShowcase.
int main(int argc, char** argv) {
    bool headless = false, window = false, stats = false;
    // Negative means no frame count was given. Timing and saving below need a count, so --out has
    // no effect in a window without --frames.
    int frames = -1;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--window") {
            window = true;
        } else if (a == "--frames" && i + 1 < argc) {
            // Takes the next argument as the value. When the option comes last there is none, and
            // it ends in the usage message.
            frames = std::atoi(argv[++i]);
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(
                stderr, "usage: %s [--headless|--window] [--frames N] [--out file.png] [--stats]\n",
                argv[0]);
            return 2;
        }
    }
    // A window is the default. With both options given, window stays true and decides which view
    // opens, while headless still sets the default frame count.
    if (!headless && !window) window = true;
    // Replaces any --frames value, and comes before the headless default so that 300 is not cut to
    // 30.
    if (stats) frames = 300;
    if (headless && frames < 0) frames = 30;

    Director* director = Director::getInstance();
    View* view = engine::testing::openShowcaseView("widget gallery", window);
    if (!view) return 1;
    // The gallery is built only once the view is open, because building creates textures and reads
    // the visible size.
    director->runScene(buildGallery());

    // For timings each frame must really be drawn, even if nothing on screen has changed.
    director->setDrawEveryFrame(stats);
    auto t0 = std::chrono::steady_clock::now();
    int rc = engine::testing::runShowcase(frames);
    if (frames >= 0) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        if (stats) {
            // The cost of making text pictures: 200 different strings, drawn once each.
            Scene* s = director->runningScene();
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < 200; ++i) {
                // The multiplied index makes each string different, so no picture can be reused
                // from an earlier pass. The largest value, 199 * 7919 = 1575881, fits easily in an
                // int.
                Text* t = Text::create("price " + std::to_string(i * 7919), 24);
                t->setShadow(Rgba(0, 0, 0, 255), Vec2(1, -1));
                s->addChild(t);
                director->frame();
                // Removed again so that the texts do not pile up and slow the later frames.
                t->removeFromParent();
            }
            double textMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1)
                    .count();
            // The same frames without the two clipping nodes.
            Node* views = s->child("VIEWS");
            // The two nodes are not shown again, so a picture saved with --stats lacks them.
            views->child("HEAD")->setVisible(false);
            views->child("GUIDING_CLID")->setVisible(false);
            auto t2 = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i)
                director->frame();
            double plainMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t2)
                    .count();
            // Each total is divided by its own number of frames. With --stats that is 300 for the
            // gallery runs, so it cannot be zero, and 200 for the texts.
            std::printf(
                "{\"frames\":%d,\"ms_per_frame\":%.3f,\"ms_per_frame_unclipped\":%.3f,"
                "\"ms_per_new_text_frame\":%.3f}\n",
                frames, ms / frames, plainMs / frames, textMs / 200);
        }
        if (!out.empty()) {
            // Saved after the run and the measurements, so the picture shows the scene as they
            // left it. The outcome replaces the exit code of runShowcase.
            bool ok = director->captureNow(out);
            std::printf("%s %s (%s)\n", ok ? "saved" : "capture failed:", out.c_str(),
                        view->windowed() ? "window" : "headless");
            rc = ok ? 0 : 1;
        }
    }
    // Comes last because the capture and the messages above still use the director and the view.
    director->purge();
    return rc;
}
