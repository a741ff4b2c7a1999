#include "control/CScreenCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "BridgeEnv.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using namespace std::chrono_literals;

bool isPng(const std::vector<unsigned char>& b) {
    static const unsigned char sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() > 24 && std::equal(std::begin(sig), std::end(sig), b.begin());
}

// Width and height from the PNG header.
std::pair<int, int> pngSize(const std::vector<unsigned char>& b) {
    auto be32 = [&](std::size_t at) {
        return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
    };
    return {be32(16), be32(20)};
}

class ScreenCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setWritablePath(m_env.writable());
        engine::Director* d = HeadlessDirector::open("capture");
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::Layer::create());
        d->runScene(scene);
        d->frame();
    }
    void TearDown() override { HeadlessDirector::close(); }

    // Runs frames on this (the engine) thread until the capture on its own thread returns.
    std::vector<unsigned char> captureWithFrames(std::chrono::milliseconds timeout) {
        auto result = std::async(std::launch::async,
                                 [timeout] { return CScreenCapture::instance().capture(timeout); });
        while (result.wait_for(2ms) != std::future_status::ready)
            engine::Director::getInstance()->frame();
        return result.get();
    }

    std::string shotPath() const { return m_env.writable() + CScreenCapture::kFileName; }

    BridgeEnv m_env;
};

TEST_F(ScreenCaptureTest, ReturnsTheNextFrameAsPngBytes) {
    std::vector<unsigned char> png = captureWithFrames(5000ms);
    ASSERT_TRUE(isPng(png));
    const engine::Size visible = engine::Director::getInstance()->visibleSize();
    EXPECT_EQ(std::make_pair(static_cast<int>(visible.width), static_cast<int>(visible.height)),
              pngSize(png));
}

TEST_F(ScreenCaptureTest, EveryCaptureWaitsForAFrameOfItsOwn) {
    ASSERT_TRUE(isPng(captureWithFrames(5000ms)));
    // With the old file gone, a second capture that did not wait would read nothing.
    std::filesystem::remove(shotPath());
    std::vector<unsigned char> second = captureWithFrames(5000ms);
    EXPECT_TRUE(isPng(second));
    EXPECT_TRUE(std::filesystem::exists(shotPath()));
}

TEST_F(ScreenCaptureTest, WithoutFramesItGivesUpEmpty) {
    // The engine is paused: nothing drains its queue.
    std::vector<unsigned char> none = CScreenCapture::instance().capture(150ms);
    EXPECT_TRUE(none.empty());
    // The late answer to that request must not complete the next one early or wrongly.
    engine::Director::getInstance()->stepFrames(3);
    EXPECT_TRUE(isPng(captureWithFrames(5000ms)));
}

TEST_F(ScreenCaptureTest, AFailedCaptureIsEmpty) {
    // The writable folder is a regular file: the picture cannot be saved.
    const std::string blocker = m_env.dir() + "/blocker";
    std::ofstream(blocker) << "x";
    engine::FileUtils::getInstance()->setWritablePath(blocker + "/");
    EXPECT_TRUE(captureWithFrames(5000ms).empty());
}

}  // namespace
