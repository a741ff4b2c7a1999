// Every effect kind and the three heroes on one screen, each effect replayed when it ends.
//   effects_gallery                                   a window (Escape or closing it quits)
//   effects_gallery --headless --out gallery.png      one frame saved as a picture
//   effects_gallery --window --frames N --out x.png   a window that saves frame N and closes
// Options: --frames N (default 40 when saving), --res DIR (the generated resource tree),
//          --tip TEXT (a tip dialog over the gallery).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TouchListener.h"
#include "engine/View.h"
#include "engine/platform/Image.h"
#include "engine/testing/Showcase.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CMyAnimation.h"
#include "lobby/TipDlg.h"

using namespace engine;

namespace {

// The kinds are listed one by one because the numbers have gaps, such as 18, 19 and 28. There are
// 41 of them, so nine columns give four full rows and a fifth row of five cells.
const int kKinds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                      15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 34,
                      35, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
constexpr int kColumns = 9;
constexpr float kCellW = 140;
constexpr float kCellH = 118;

// Registers the .plist files found at any depth under root/plist and returns how many the frame
// cache accepted; main gives up when that is 0. Names are handed over relative to root, so main
// has to set the same directory as the resource root first.
int loadAtlases(const std::string& root) {
    namespace fs = std::filesystem;
    int loaded = 0;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / "plist"))
        if (entry.path().extension() == ".plist") files.push_back(entry.path());
    // Directory iteration has no defined order, so the sort makes the load order the same on each
    // run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::string rel = fs::relative(f, root).string();
        if (Director::getInstance()->frameCache().addSpriteFramesWithFile(rel)) ++loaded;
    }
    return loaded;
}

// One cell: plays its effect scaled into the cell and plays it again once it has gone.
void fill(Node* cell, int kind) {
    // A child still in the cell means its effect has not ended, so calling this again and again is
    // harmless. The replay depends on an effect leaving its parent when it finishes.
    if (cell->childCount() > 0) return;
    const char* text = kind == CMyAnimation::kTextTip ? "Text tip" : nullptr;
    const int value = kind == CMyAnimation::kCash ? 300 : kind == CMyAnimation::kHotelStay ? 3 : 2;
    CMyAnimation* fx = CMyAnimation::create(kind, value, text);
    const Size s = fx->contentSize();
    float scale = 1;
    // Shrinks a large effect to fit the cell and never enlarges a small one: 280 x 118 gives
    // min(1, 0.5, 1) = 0.5. An effect reporting a zero side keeps scale 1, which also avoids
    // dividing by zero.
    if (s.width > 0 && s.height > 0) scale = std::min({1.0f, kCellW / s.width, kCellH / s.height});
    fx->setScale(scale);
    fx->setPosition(0, 0);
    cell->addChild(fx);
    fx->start();
}

// Builds one hero facing the given way; a direction other than south, west or east turns it north.
// The idle pose is asked for after the turn, and only when the hero is not to walk.
CHero* hero(int id, int dir, const char* name, bool walking) {
    CHero* h = CHero::create(id, 1);
    h->loadFightAction(true);
    std::string noAvatar;
    h->setNickname(static_cast<unsigned>(id), name, noAvatar, 168);
    switch (dir) {
        case CHero::DIR_SOUTH:
            h->turnSouth();
            break;
        case CHero::DIR_WEST:
            h->turnWest();
            break;
        case CHero::DIR_EAST:
            h->turnEast();
            break;
        default:
            h->turnNorth();
            break;
    }
    if (!walking) h->showIdle();
    return h;
}

// Builds the gallery and starts the effects while doing so, which is why the atlases and game
// configuration must be loaded before the call. Draw order runs from the background at -1 through
// cells at 1 and heroes at 2 to the number labels at 3, so an effect cannot cover its label.
Scene* buildScene() {
    Scene* scene = Scene::create();
    const Size vs = Director::getInstance()->visibleSize();
    scene->addChild(ColorLayer::create(Rgba(34, 44, 66, 255)), -1);

    std::vector<std::pair<Node*, int>> cells;
    // Centre of the first column, with the whole grid centred: for a view 1280 wide, (1280 - 1260)
    // / 2 + 70 = 80.
    const float left = (vs.width - kColumns * kCellW) / 2 + kCellW / 2;
    int i = 0;
    for (int kind : kKinds) {
        Node* cell = Node::create();
        // Column is i % 9 and row is i / 9, counted downwards from the top. In a 1280 x 720 view,
        // cell 10 is column 1, row 1, at x = 80 + 140 = 220 and y = 720 - 70 - 118 = 532.
        cell->setPosition(left + (i % kColumns) * kCellW, vs.height - 70 - (i / kColumns) * kCellH);
        scene->addChild(cell, 1, "KIND_" + std::to_string(kind));
        ui::Text* label = ui::Text::create(std::to_string(kind), 14);
        label->setColor(Rgb(200, 210, 230));
        label->setPosition(cell->position().x - kCellW / 2 + 12,
                           cell->position().y + kCellH / 2 - 12);
        scene->addChild(label, 3);
        cells.emplace_back(cell, kind);
        // The first round starts here, so the effects are under way before the timer below first
        // fires.
        fill(cell, kind);
        ++i;
    }
    // Looks at the cells every quarter second, so an ended effect returns after a short gap. The
    // callback copies the list because the local one is gone when it runs; the node pointers in it
    // stay usable because the cells are children of the same scene that runs the action.
    scene->runAction(
        RepeatForever::create(Sequence::create({Delay::create(0.25f), CallFunc::create([cells] {
                                                    for (const auto& c : cells)
                                                        fill(c.first, c.second);
                                                })})));

    // The three heroes along the bottom: walking east, standing south, walking west.
    CHero* cow = hero(101, CHero::DIR_EAST, "Cow", true);
    cow->addState(8, 2, 0);
    cow->showTipSeatTurn();
    CHero* rabbit = hero(102, CHero::DIR_SOUTH, "Rabbit", false);
    rabbit->addState(10, 3, 1);
    rabbit->addState(3, 1, 0);
    CHero* pig = hero(103, CHero::DIR_WEST, "Pig", true);
    pig->showSelected();
    const float y = 20;
    cow->setPosition(vs.width / 2 - 300, y);
    rabbit->setPosition(vs.width / 2, y);
    pig->setPosition(vs.width / 2 + 300, y);
    scene->addChild(cow, 2, "HERO_101");
    scene->addChild(rabbit, 2, "HERO_102");
    scene->addChild(pig, 2, "HERO_103");

    KeyListener* keys = KeyListener::create();
    keys->onReleased = [](int code) {
        if (code == Key::Back) Director::getInstance()->end();
    };
    Director::getInstance()->input().addKeyListener(keys, scene);
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false, window = false;
    // -1 stands for no frame limit given; a value of 0 or more also enables saving after the run.
    int frames = -1;
    std::string out;
    std::string res = TOLV_RES_DIR;
    std::string tip;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            headless = true;
        } else if (a == "--window") {
            window = true;
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--res" && i + 1 < argc) {
            res = argv[++i];
        } else if (a == "--tip" && i + 1 < argc) {
            tip = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--headless|--window] [--frames N] [--out file.png] "
                         "[--res dir] [--tip text]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!headless && !window) window = true;
    // Saving needs a run that ends, so a missing count becomes 40 frames, while an explicit
    // --frames 0 is kept.
    if (!out.empty() && frames < 0) frames = 40;

    FileUtils::getInstance()->setResourceRoot(res);
    FileUtils::getInstance()->setSearchPaths({""});
    Director* director = Director::getInstance();
    View* view = engine::testing::openShowcaseView("effects gallery", window);
    if (!view) return 1;

    const int atlases = loadAtlases(res);
    if (atlases == 0) {
        std::fprintf(stderr, "no atlases under %s/plist\n", res.c_str());
        return 1;
    }
    CGameCfg::instance()->init();
    CMyAnimation::loadGameScenePlist();
    // Comes after the atlases, configuration and effect plist, since buildScene creates effects
    // and heroes at once.
    director->runScene(buildScene());
    if (!tip.empty()) TipDlg::create(tip);

    int rc = engine::testing::runShowcase(frames);
    if (frames >= 0) {
        if (!out.empty()) {
            bool ok = director->captureNow(out);
            if (ok) {
                // A picture that is nearly all background means nothing was drawn.
                engine::Image shot = engine::Image::fromFile(out);
                // Counts pixels that differ from the background. The colour must stay equal to the
                // ColorLayer in buildScene, or nearly every pixel would count as drawn.
                long drawn = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        drawn += !(shot.pixel(x, y) == engine::Image::Pixel{34, 44, 66, 255});
                const long total = static_cast<long>(shot.width()) * shot.height();
                std::printf("%ld of %ld pixels drawn over the background\n", drawn, total);
                // More than a tenth of the picture must be drawn: at 1280 x 720 that is at least
                // 92161 of 921600 pixels.
                ok = total > 0 && drawn * 10 > total;
            }
            std::printf("%s %s (%s, %d atlases)\n", ok ? "saved" : "capture failed:", out.c_str(),
                        view->windowed() ? "window" : "headless", atlases);
            // When a picture was asked for, its result replaces the exit code of the run.
            rc = ok ? 0 : 1;
        }
    }
    // Teardown goes in the reverse order of setup: effect data first, then the director it was
    // loaded under.
    CMyAnimation::unloadAll();
    director->purge();
    return rc;
}
