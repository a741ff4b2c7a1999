/*
 * Gives a render test a headless director, its own directory as resource root, and helpers for
 * looking at drawn pixels. A test writes its pictures with writePng(), builds a scene and calls
 * capture(), which saves the frame as a PNG and reads it back as an Image with row 0 at the top. A
 * derived fixture that overrides SetUp() must call the base first, and one that overrides
 * TearDown() must call it last.
 */
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/View.h"
#include "support/HeadlessDirector.h"
#include "support/Png.h"
#include "support/TestDir.h"

// A headless 1280 x 720 view, a scratch resource directory, and pixel helpers.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessDirector::open("test");
        m_dir = freshTestDir("engine_render");
        engine::FileUtils::getInstance()->setResourceRoot(m_dir.string());
        engine::FileUtils::getInstance()->setSearchPaths({""});
    }
    void TearDown() override {
        HeadlessDirector::close();
        std::filesystem::remove_all(m_dir);
    }
    engine::Director* director() { return engine::Director::getInstance(); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Writes a PNG whose pixel (x, y from the top) is color(x, y) as 0xAARRGGBB.
    void writePng(const std::string& name, int w, int h,
                  const std::function<uint32_t(int, int)>& color) {
        ASSERT_TRUE(writeArgbPng(path(name), w, h, color)) << name;
    }

    struct Image : ArgbImage {
        // Both coordinates must lie inside the picture; the range isn't checked.
        uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
    };
    static Image readPng(const std::string& file) {
        Image img;
        static_cast<ArgbImage&>(img) = readArgbPng(file);
        return img;
    }
    Image capture() {
        std::string f = path("capture.png");
        EXPECT_TRUE(director()->captureNow(f));
        return readPng(f);
    }
    static bool close(uint32_t a, uint32_t b, int tol = 3) { return sameColour(a, b, tol); }

    std::filesystem::path m_dir;
};
