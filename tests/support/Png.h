#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A picture as 0xAARRGGBB pixels, top row first.
struct ArgbImage {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// Writes a PNG whose pixel (x, y from the top) is color(x, y); makes the folders on the way.
bool writeArgbPng(const std::string& file, int w, int h,
                  const std::function<uint32_t(int x, int y)>& color);
// The picture in `file`; empty (0 x 0) when it cannot be read.
ArgbImage readArgbPng(const std::string& file);
// Whether two colours differ by at most `tol` in each of red, green and blue.
bool sameColour(uint32_t a, uint32_t b, int tol);
