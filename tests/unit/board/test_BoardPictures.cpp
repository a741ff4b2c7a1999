// The generated map pictures against the boards: each picture has its board's size, and every
// road cell and lot cell the client projects lands on the road or lot the generator drew there.
#include <gtest/gtest.h>

#include <string>

#include "BoardMaps.h"
#include "game/CGameMap.h"
#include "support/Png.h"

namespace {

constexpr uint32_t kRoad = 0xffa89a84;                                          // the road's fill
constexpr uint32_t kLots[] = {0xffd6c4a0, 0xffc8baaa, 0xffdccd96, 0xffc4c8aa};  // by street

// The picture's pixel under a map point (map y up, picture rows from the top).
uint32_t pixelAt(const ArgbImage& img, engine::Vec2 p) {
    const int x = static_cast<int>(p.x);
    const int row = img.h - static_cast<int>(p.y);
    if (x < 0 || row < 0 || x >= img.w || row >= img.h) return 0;
    return img.px[static_cast<size_t>(row) * img.w + x];
}

bool isLotColour(uint32_t c) {
    for (uint32_t lot : kLots)
        if (sameColour(c, lot, 2)) return true;
    return false;
}

}  // namespace

TEST(BoardPictures, EveryRoadCellAndLotLiesOnItsPicture) {
    for (const NamedMap& nm : allBoards()) {
        SCOPED_TRACE(nm.name);
        const CGameMap b = CGameMap::fromProto(nm.map);
        const ArgbImage img = readArgbPng(std::string(TOLV_RES_DIR) + "/img/maps/" + b.pic());
        ASSERT_EQ(img.w, b.width());
        ASSERT_EQ(img.h, b.height());
        for (int i = 0; i < b.roadCount(); ++i) {
            // Beside the centre: the centre itself carries a small dot.
            const engine::Vec2 c = *b.roadGridPos(i);
            for (engine::Vec2 d : {engine::Vec2(15, 0), engine::Vec2(-30, 5), engine::Vec2(0, -12)})
                EXPECT_TRUE(sameColour(pixelAt(img, c + d), kRoad, 2))
                    << "road grid " << i << " at " << c.x << "," << c.y << std::hex << " "
                    << pixelAt(img, c + d);
        }
        for (int h = 0; h < b.houseCount(); ++h) {
            const CGameMap::HouseGrid& lot = *b.houseGrid(h);
            for (int i = 0; i < lot.side(); ++i)
                for (int j = 0; j < lot.side(); ++j) {
                    const engine::Vec2 c = b.cellCentre({lot.x - i, lot.y + j});
                    const uint32_t px = pixelAt(img, c + engine::Vec2(8, 4));
                    // A lot that does not exist is not drawn: the ground shows.
                    EXPECT_EQ(isLotColour(px), lot.valid)
                        << "lot " << h << " cell " << lot.x - i << "," << lot.y + j << std::hex
                        << " " << px;
                    EXPECT_FALSE(sameColour(px, kRoad, 2));
                }
        }
    }
}
