#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/View.h"

// A headless 1280 x 720 view, a scratch resource directory, and pixel helpers.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director* d = engine::Director::getInstance();
        d->purge();
        d->setClock(engine::Director::Clock::Fixed);
        engine::View* v = engine::View::create("test");
        v->setDesignResolution(1280, 720);
        d->setView(v);
        m_dir = std::filesystem::temp_directory_path() /
                ("engine_render_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        engine::FileUtils::getInstance()->setResourceRoot(m_dir.string());
        engine::FileUtils::getInstance()->setSearchPaths({""});
    }
    void TearDown() override {
        engine::Director* d = engine::Director::getInstance();
        d->purge();
        d->setView(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    engine::Director* director() { return engine::Director::getInstance(); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Writes a PNG whose pixel (x, y from the top) is color(x, y) as 0xAARRGGBB.
    void writePng(const std::string& name, int w, int h,
                  const std::function<uint32_t(int, int)>& color) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = color(x, y);
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        ASSERT_EQ(IMG_SavePNG(s, path(name).c_str()), 0);
        SDL_FreeSurface(s);
    }

    struct Image {
        int w = 0, h = 0;
        std::vector<uint32_t> px;  // 0xAARRGGBB, top row first
        uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
    };
    static Image readPng(const std::string& file) {
        Image img;
        SDL_Surface* raw = IMG_Load(file.c_str());
        if (!raw) return img;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        img.w = s->w;
        img.h = s->h;
        img.px.resize(static_cast<std::size_t>(s->w * s->h));
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                img.px[static_cast<std::size_t>(y * s->w + x)] =
                    static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
        SDL_FreeSurface(s);
        return img;
    }
    Image capture() {
        std::string f = path("capture.png");
        EXPECT_TRUE(director()->captureNow(f));
        return readPng(f);
    }
    static bool close(uint32_t a, uint32_t b, int tol = 3) {
        for (int shift = 0; shift < 24; shift += 8) {
            int ca = static_cast<int>((a >> shift) & 0xff),
                cb = static_cast<int>((b >> shift) & 0xff);
            if (std::abs(ca - cb) > tol) return false;
        }
        return true;
    }

    std::filesystem::path m_dir;
};
