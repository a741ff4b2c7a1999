#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Manifest.h"

// The manifest the build drew the asset tree from, read once per test program.
inline const assets::Manifest& builtManifest() {
    static assets::Manifest m = [] {
        assets::Manifest loaded;
        std::string error;
        EXPECT_TRUE(loaded.load(TOLV_MANIFEST_PATH, &error)) << error;
        return loaded;
    }();
    return m;
}
