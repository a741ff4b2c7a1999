// One frame of the full game scene of the largest board (map4 as the game server sends it, four
// heroes, every lot owned and built) headless at 1280 x 720 through the engine, against the same
// pictures drawn at the same places by one SDL_RenderCopy each. The last line is one JSON object.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/View.h"
#include "engine/ui/ScrollView.h"
#include "game/CHouse.h"
#include "game/CMyAnimation.h"
#include "game/CProto.h"
#include "game/GameScene.h"
#include "rules/CBoard.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Sorts the timings and takes the middle one, so runs must be at least 1; the 31 used below has a
// true middle, the 16th value.
template <class F>
double median(int runs, F fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double a = nowMs();
        fn();
        t.push_back(nowMs() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// One SDL copy: src in texture pixels, dst in screen pixels with y going down. The texture is
// borrowed, so a list of these is valid only while the scene and its atlases are alive.
struct Copy {
    SDL_Texture* texture;
    SDL_Rect src;
    SDL_FRect dst;
};

// Every visible picture of the tree, as one copy from its frame to its place on the screen.
void collect(const engine::Node* n, std::vector<Copy>& out) {
    // Returning here drops the whole subtree: children of a hidden node are not drawn either,
    // whatever their own flag says.
    if (!n->visible()) return;
    // Nodes that are not sprites add no copy themselves, but their children are still walked
    // below.
    if (auto* s = dynamic_cast<const engine::Sprite*>(n)) {
        const engine::SpriteFrame* f = s->spriteFrame();
        if (f && f->texture() && f->texture()->sdl() && s->displayedOpacity() > 0) {
            // The picture's rectangle is in the node's own coordinates; two opposite corners are
            // carried to the world, where one unit is one pixel of the 1280 x 720 screen.
            const engine::Rect r = f->drawRect();
            const engine::Transform w = s->nodeToWorldTransform();
            const engine::Vec2 a = w.apply({r.origin.x, r.origin.y});
            const engine::Vec2 b = w.apply({r.origin.x + r.size.width, r.origin.y + r.size.height});
            // A mirrored node swaps its corners, so they are sorted to keep width and height
            // positive. The result is an upright rectangle; rotation, mirroring, tint and opacity
            // are not carried into the copy.
            const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
            const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            // Pictures wholly outside the screen are left out, including those that merely touch
            // its edge.
            if (x1 > 0 && x0 < 1280 && y1 > 0 && y0 < 720) {
                const engine::Rect& t = f->rect();
                // World y goes up and SDL's goes down, so the upper edge y1 becomes the top: y0 =
                // 100 and y1 = 164 give a top of 556 and a height of 64.
                out.push_back({f->texture()->sdl(),
                               {static_cast<int>(t.origin.x), static_cast<int>(t.origin.y),
                                static_cast<int>(t.size.width), static_cast<int>(t.size.height)},
                               {x0, 720 - y1, x1 - x0, y1 - y0}});
            }
        }
    }
    // A parent is added before its children, and the copies are later drawn in list order, so
    // children land on top.
    for (const engine::Node* c : n->children())
        collect(c, out);
}

}  // namespace

// Builds the scene the way a game would reach it, by a pending map and queued messages, then
// measures in a fixed order: still frames, full frames, plain copies. The copies come last because
// they are taken from the finished scene.
int main() {
    engine::Director* d = HeadlessDirector::open("bench_board");
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(TOLV_RES_DIR);
    files->setSearchPaths({""});
    CGameCfg::instance()->init();
    if (!CGameCfg::instance()->loadJsonCfg()) {
        std::fprintf(stderr, "bench_board: no resources under %s\n", TOLV_RES_DIR);
        return 1;
    }
    for (const char* folder : {"ui", "hero", "effect", "tip", "pic", "npc", "dice"})
        loadAtlasFolder(folder);
    CMyAnimation::loadGameScenePlist();
    CMyAnimation::loadData();

    // Opening the file is not checked here; a missing one leaves the text empty, and the parse
    // result is the only test.
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/server/maps/map4.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto rules = rules::CBoard::parse("map4", text.str(), &error);
    if (!rules) {
        std::fprintf(stderr, "bench_board: map4: %s\n", error.c_str());
        return 1;
    }
    Terminal::GameMap map;
    tolvsrv::CProto::gameMap(*rules, &map);
    CGameControl* control = CGameControl::instance();
    // The map is handed over before the scene is created, and the entered message follows once the
    // scene has run a frame. Keep this order when changing the setup.
    control->setPendingGameMap(map);

    engine::Scene* scene = GameScene::createScene();
    d->runScene(scene);
    d->stepFrames(1);
    GameScene* game = GameScene::of(scene);
    control->pushUIMsg(kQidGame, CGameControl::createUIMsg(uicmd::kGameEntered, 0));
    d->stepFrames(1);

    // Four heroes on their start cells.
    json::Ptr seats = json::newArray();
    // The map must define at least four starts, as the index is not checked. Heroes repeat after
    // three: seats 0 to 3 get 101, 102, 103 and 101, with sex 1, 2, 1 and 2.
    for (int seat = 0; seat < 4; ++seat) {
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "seat", seat);
        json::addInt(e.get(), "pos", rules->starts()[static_cast<std::size_t>(seat)].pos);
        json::addInt(e.get(), "dir", rules->starts()[static_cast<std::size_t>(seat)].dir);
        json::addInt(e.get(), "on_hero", 101 + seat % 3);
        json::addInt(e.get(), "sex", 1 + seat % 2);
        json::addText(e.get(), "nickname", "Seat " + std::to_string(seat));
        json::pushItem(seats.get(), std::move(e));
    }
    CUIMsg turn = CGameControl::createUIMsg(cmd::kRoundTurn, 0);
    turn.setItem("init_seats", std::move(seats));
    control->pushUIMsg(kQidGame, std::move(turn));
    d->stepFrames(1);

    // Every lot owned and built.
    int lot = 0;
    // The counter spreads owners, kinds and levels evenly and repeatably. Lot 6 goes to seat 2 at
    // level 2, and is a hotel if its size kind is 200, because 6 divides by 3.
    for (const auto& [pos, house] : game->houses()) {
        house->setSeat(lot % 4);
        house->setHouseType(house->sizeKind() == 200 && lot % 3 == 0 ? CHouse::TYPE_HOTEL
                                                                     : CHouse::TYPE_NORMAL);
        house->setHouseLev(1 + lot % 5, true);
        ++lot;
    }
    // The view over the middle of the board, where most of it is on the screen.
    const engine::Size inner = game->root()->innerSize();
    // Puts the middle of the inner area at the screen's centre (640, 360): an inner width of 2000
    // gives x = -360.
    game->root()->setInnerPosition({640 - inner.width / 2, 360 - inner.height / 2});

    engine::View* view = d->view();
    d->setDrawEveryFrame(true);
    // A still board draws nothing while changes are tracked; that figure is printed too, but
    // the one measured is the whole frame drawn again.
    d->stepFrames(3);
    const double stillMs = median(31, [&] { d->stepFrames(1); });
    // From here on each step draws the full frame; the still figure had to be taken before this.
    d->setRedrawTracking(false);
    d->stepFrames(3);
    // Cleared just before a single step, so that quads is the count of one frame and not a sum
    // over the warm-up.
    view->renderer().resetStats();
    d->stepFrames(1);
    const int quads = view->renderer().quads();
    const double engineMs = median(31, [&] { d->stepFrames(1); });

    std::vector<Copy> copies;
    // Collected after the last engine step, so the copies match the scene as it was last drawn.
    // Stepping or changing the scene afterwards could leave them out of date.
    collect(scene, copies);
    SDL_Renderer* r = view->renderer().sdl();
    for (const Copy& c : copies)
        SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
    auto sdlFrame = [&] {
        view->beginFrame();
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const Copy& c : copies)
            SDL_RenderCopyF(r, c.texture, &c.src, &c.dst);
        // Queued commands are carried out here, inside the timed part, rather than in some later
        // frame.
        SDL_RenderFlush(r);
    };
    for (int i = 0; i < 3; ++i)
        sdlFrame();
    const double sdlMs = median(31, sdlFrame);

    std::printf("map4: %d road grids, %zu houses, %zu heroes\n", map.rgrids_size(),
                game->houses().size(), game->heroes().size());
    std::printf("engine: one full game-scene frame %.3f ms (%d pictures drawn)\n", engineMs, quads);
    std::printf("engine: the same frame with nothing changed, changes tracked: %.3f ms\n", stillMs);
    std::printf("SDL_RenderCopy x %zu: %.3f ms a frame (engine / SDL = %.2f)\n", copies.size(),
                sdlMs, engineMs / sdlMs);
    // board_sprites is the number of copies collected, not the engine's quad count printed above;
    // the two are counted separately and need not agree.
    std::printf("{\"board_frame_ms\": %.3f, \"board_sdl_ms\": %.3f, \"board_sprites\": %zu}\n",
                engineMs, sdlMs, copies.size());
    // Comes after the last use of the view, its renderer and the borrowed textures.
    HeadlessDirector::close();
    return 0;
}
