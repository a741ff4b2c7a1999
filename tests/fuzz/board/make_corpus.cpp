// Writes the seed corpus of fuzz_board_map into the directory given (the files in corpus/ were
// made by it): make_board_corpus tests/fuzz/board/corpus
#include <cstdio>
#include <fstream>
#include <string>

#include "../../unit/board/BoardMaps.h"

namespace {

// Set once by main before the first put. The directory must already exist, because opening an
// ofstream does not create it.
std::string g_dir;

// The mode goes out as a raw char, so 0 is written as a zero byte and not as the digit '0'. The
// target tests bit 0 of that byte.
bool put(const std::string& name, char mode, const std::string& payload) {
    std::ofstream out(g_dir + "/" + name, std::ios::binary);
    out << mode << payload;
    return static_cast<bool>(out);
}

std::string enter(const Terminal::GameMap& map) {
    Terminal::EnterGame e;
    *e.mutable_gamemap() = map;
    e.set_refresh_ticket(2);
    e.set_refresh_coin(100);
    return e.SerializeAsString();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_board_corpus DIR\n");
        return 2;
    }
    g_dir = argv[1];
    bool ok = true;
    for (const NamedMap& nm : allBoards())
        ok &= put("enter-" + nm.name, 0, enter(nm.map));
    // Boards whose indices point nowhere.
    Terminal::GameMap bad = serverMap("map1");
    // Each setter edits an entry the map already has, so map1 must hold at least four roads, two
    // houses and one street.
    bad.mutable_rgrids(0)->set_south(9999);
    bad.mutable_rgrids(1)->set_east(-5);
    bad.mutable_rgrids(2)->set_house(400);
    bad.mutable_rgrids(3)->set_street(77);
    bad.mutable_hgrids(0)->set_id(0);
    bad.mutable_hgrids(1)->set_street(-8);
    bad.mutable_streets(0)->add_rgrid_idxs(-1);
    bad.mutable_streets(0)->add_hgrid_idxs(1000);
    ok &= put("enter-bad-indices", 0, enter(bad));
    Terminal::GameMap far = serverMap("map2");
    far.set_height(2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant. The road now has the smallest int as x and the largest as y.
    far.mutable_rgrids(0)->set_x(-2147483647 - 1);
    far.mutable_rgrids(0)->set_y(2147483647);
    far.mutable_hgrids(0)->set_id(2147483600);
    ok &= put("enter-far-cells", 0, enter(far));
    ok &= put("enter-empty", 0, "");
    ok &= put("enter-garbage", 0, std::string("\x0a\xff\xff\xff\x0f", 5));
    ok &= put("guide-file", 1, readSourceFile("res/guidemap.json"));
    ok &= put("guide-missing-keys", 1,
              R"({"roadgrids": [{}, {"north": 7}], "houses": [{"id": 300}], "streets": [{}]})");
    ok &= put("guide-not-json", 1, "{\"pic\": ");
    return ok ? 0 : 1;
}
