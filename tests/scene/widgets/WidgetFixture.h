#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "engine/testing/TestDriver.h"
#include "support/HeadlessDirector.h"
#include "support/Png.h"
#include "support/TestDir.h"

// A headless 1280 x 720 view with a running scene, frames made in memory and a test driver
// that taps through the engine's own touch dispatch.
class WidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director* d = HeadlessDirector::open("widgets");
        m_dir = freshTestDir("widgets");
        engine::FileUtils::getInstance()->setResourceRoot(m_dir.string());
        engine::FileUtils::getInstance()->setSearchPaths({""});
        m_scene = engine::Scene::create();
        d->runScene(m_scene);
        m_driver.step();
    }
    void TearDown() override {
        HeadlessDirector::close();
        std::filesystem::remove_all(m_dir);
    }

    engine::Director* director() { return engine::Director::getInstance(); }
    engine::Scene* scene() { return m_scene; }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // A frame of one solid colour (0xAARRGGBB), registered under `name`.
    static void solidFrame(const std::string& name, int w, int h, uint32_t argb) {
        std::vector<uint8_t> px(static_cast<std::size_t>(w * h * 4));
        for (std::size_t i = 0; i < px.size(); i += 4) {
            px[i] = static_cast<uint8_t>(argb >> 16);
            px[i + 1] = static_cast<uint8_t>(argb >> 8);
            px[i + 2] = static_cast<uint8_t>(argb);
            px[i + 3] = static_cast<uint8_t>(argb >> 24);
        }
        pixelFrame(name, w, h, px);
    }
    // A frame from straight RGBA rows, top row first.
    static void pixelFrame(const std::string& name, int w, int h, const std::vector<uint8_t>& px) {
        engine::Texture* t = engine::Texture::createFromRgba(px.data(), w, h, name);
        engine::Director::getInstance()->frameCache().addSpriteFrame(
            engine::SpriteFrame::create(
                t, engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h))),
            name);
    }
    // Writes a picture file under the resource root.
    void writePng(const std::string& name, int w, int h, uint32_t (*color)(int x, int y)) {
        ASSERT_TRUE(writeArgbPng(path(name), w, h, color)) << name;
    }

    struct Image : ArgbImage {
        // Pixel at a design point (origin bottom-left), on the 1280 x 720 frame.
        uint32_t at(float x, float y) const {
            int px_ = static_cast<int>(x), py = h - 1 - static_cast<int>(y);
            return px[static_cast<std::size_t>(py * w + px_)];
        }
    };
    Image capture() {
        Image img;
        std::string f = path("capture.png");
        EXPECT_TRUE(director()->captureNow(f));
        static_cast<ArgbImage&>(img) = readArgbPng(f);
        return img;
    }
    static bool close(uint32_t a, uint32_t b, int tol = 4) { return sameColour(a, b, tol); }

    engine::TestDriver m_driver;
    engine::Scene* m_scene = nullptr;
    std::filesystem::path m_dir;
};
