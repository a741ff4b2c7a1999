/*
 * Round-trips small pictures through engine::Image and checks single pixels. SDL draws a picture
 * with known colours, SDL or SDL_image writes it to a file in a TempDir, and the image is decoded
 * from that file or from its bytes. Input that cannot be decoded, and raw pixels whose size does
 * not fit, must give an empty image that can still be queried. The failure test also captures the
 * log, because an empty image alone does not tell the caller which file was at fault.
 */
#include "engine/platform/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "TempDir.h"
#include "engine/Log.h"

namespace {

using Pixel = engine::Image::Pixel;

// Frees the surface on every way out of a test, including the early return that a failed ASSERT
// makes.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// 4 × 3 picture: opaque red top-left, transparent top-right, half-transparent blue at (1, 2).
SurfacePtr makeSurface() {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 4, 3, 32, SDL_PIXELFORMAT_RGBA32));
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
    // Filling a 1 × 1 rectangle sets one pixel. SDL_FillRect overwrites and does not blend, so
    // alpha 0 and 128 are stored as given.
    auto put = [&](int x, int y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
        SDL_Rect rect{x, y, 1, 1};
        SDL_FillRect(s.get(), &rect, SDL_MapRGBA(s->format, r, g, b, a));
    };
    put(0, 0, 255, 0, 0, 255);
    put(3, 0, 0, 0, 0, 0);
    put(1, 2, 0, 0, 255, 128);
    return s;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ImageTest, PngKeepsColoursAndAlphaWithRowsFromTheTop) {
    TempDir dir;
    auto surface = makeSurface();
    ASSERT_EQ(IMG_SavePNG(surface.get(), dir.file("h.png").c_str()), 0);

    engine::Image image = engine::Image::fromFile(dir.file("h.png"));
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 3);
    EXPECT_EQ(image.pixel(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image.pixel(3, 0).a, 0);
    EXPECT_EQ(image.pixel(1, 2), (Pixel{0, 0, 255, 128}));
    EXPECT_EQ(image.alpha(1, 2), 128);
    // No put() touched (2, 1), so it still holds the background fill.
    EXPECT_EQ(image.pixel(2, 1), (Pixel{10, 20, 30, 255}));
    // Four bytes per pixel and no padding between rows: 4 × 3 × 4 = 48.
    EXPECT_EQ(image.rgba().size(), 4u * 3u * 4u);
}

TEST(ImageTest, PictureWithoutAlphaDecodesOpaque) {
    TempDir dir;
    // RGB24 stores no alpha, so the 255 expected below has to be supplied by the decoding.
    SurfacePtr rgb(SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 24, SDL_PIXELFORMAT_RGB24));
    SDL_FillRect(rgb.get(), nullptr, SDL_MapRGB(rgb->format, 1, 2, 3));
    ASSERT_EQ(SDL_SaveBMP(rgb.get(), dir.file("p.bmp").c_str()), 0);
    engine::Image image = engine::Image::fromFile(dir.file("p.bmp"));
    ASSERT_EQ(image.width(), 2);
    EXPECT_EQ(image.pixel(1, 1), (Pixel{1, 2, 3, 255}));
}

TEST(ImageTest, DecodesFromMemory) {
    TempDir dir;
    auto surface = makeSurface();
    ASSERT_EQ(IMG_SavePNG(surface.get(), dir.file("m.png").c_str()), 0);
    std::string bytes = readAll(dir.file("m.png"));
    engine::Image image = engine::Image::fromMemory(bytes);
    ASSERT_EQ(image.height(), 3);
    EXPECT_EQ(image.pixel(0, 0), (Pixel{255, 0, 0, 255}));
}

TEST(ImageTest, UnreadableInputGivesAnEmptyImageAndALogLine) {
    TempDir dir;
    { std::ofstream(dir.file("bad.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n not really"; }
    // These bytes start with the PNG signature but no valid chunk follows, so recognising the
    // format is not enough to decode them.
    auto png = readAll(dir.file("bad.png"));
    struct Case {
        const char* what;
        engine::Image image;
    };
    // Must exist before the array below, since the decoding, and so the logging, happens in its
    // initialisers.
    engine::LogCapture logs;
    Case cases[] = {
        {"missing file", engine::Image::fromFile(dir.file("none.png"))},
        {"corrupt file", engine::Image::fromFile(dir.file("bad.png"))},
        {"corrupt bytes", engine::Image::fromMemory(png)},
        {"no bytes", engine::Image::fromMemory(std::string())},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.image.empty()) << c.what;
        EXPECT_EQ(c.image.width(), 0) << c.what;
        EXPECT_EQ(c.image.pixel(0, 0), Pixel()) << c.what;
    }
    EXPECT_TRUE(logs.contains("none.png")) << logs.text();
    EXPECT_TRUE(logs.contains("bad.png")) << logs.text();
}

TEST(ImageTest, PixelsOutsideThePictureAreTransparentBlack) {
    engine::Image image = engine::Image::fromRgba(1, 1, {9, 8, 7, 6});
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.pixel(0, 0), (Pixel{9, 8, 7, 6}));
    // One step past each of the four sides, then a far corner: with width 1, y * width + x would
    // be 2^30 + 2^30 = 2^31, which overflows a 32-bit int, so the range check has to come before
    // any such sum.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {1 << 30, 1 << 30}})
        EXPECT_EQ(image.pixel(x, y), Pixel()) << x << "," << y;
}

TEST(ImageTest, RawPixelsOfTheWrongSizeGiveAnEmptyImage) {
    // 2 × 2 pixels need 16 bytes and only 4 are given.
    EXPECT_TRUE(engine::Image::fromRgba(2, 2, {1, 2, 3, 4}).empty());
    // 0 × 5 × 4 is 0, which equals the length of the empty data, so comparing sizes alone would
    // accept this.
    EXPECT_TRUE(engine::Image::fromRgba(0, 5, {}).empty());
    // -1 × -1 × 4 is 4, again the length given; only a check on the sign of the sides rejects it.
    EXPECT_TRUE(engine::Image::fromRgba(-1, -1, {1, 2, 3, 4}).empty());
}

}  // namespace
