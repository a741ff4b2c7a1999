#pragma once

#include <gtest/gtest.h>

#include "engine/Director.h"

// Every test starts from an empty Director stepping fixed 1/60 s frames.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director* d = engine::Director::getInstance();
        d->purge();
        d->setClock(engine::Director::Clock::Fixed);
        d->setFrameInterval(1.0 / 60);
    }
    void TearDown() override { engine::Director::getInstance()->purge(); }
    engine::Director* director() { return engine::Director::getInstance(); }
};
