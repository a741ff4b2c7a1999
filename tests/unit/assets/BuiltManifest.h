#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AssetGenerator.h"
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

// Options that draw the build's manifest into `outDir`, as the build does, on two threads.
inline assets::GeneratorOptions builtOptions(const std::string& outDir) {
    assets::GeneratorOptions options;
    options.manifestPath = TOLV_MANIFEST_PATH;
    options.outDir = outDir;
    options.textResDir = std::string(TOLV_SOURCE_DIR) + "/res";
    options.fontPath = TOLV_FONT_PATH;
    options.threads = 2;
    return options;
}
