/*
 * Compares the frame as it stands with a full redraw of it, pixel by pixel, and reports the first
 * difference, the number of differing pixels and the box around them. The current frame has to be
 * read before drawReference() draws the full one. A pixel count of 0 means equal frames, and -1
 * means that the two could not be compared.
 */
#include "engine/testing/RedrawCheck.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>

#include "engine/Director.h"
#include "engine/View.h"

namespace engine::testing {

std::string RedrawDifference::describe() const {
    if (pixels == 0) return "";
    if (pixels < 0) return "the frame could not be read";
    char buf[192];
    std::snprintf(buf, sizeof buf,
                  "%ld pixels differ from a full redraw, the first at (%d, %d): %08x instead of "
                  "%08x; all within x %d..%d, y %d..%d",
                  pixels, firstX, firstY, static_cast<unsigned>(trackedPixel),
                  static_cast<unsigned>(fullPixel), minX, maxX, minY, maxY);
    return buf;
}

RedrawDifference compareWithFullRedraw(const std::string& saveAs) {
    RedrawDifference diff;
    Director* d = Director::getInstance();
    View* view = d->ensureView();
    SDL_Surface* tracked = view->readPixels();
    d->drawReference();
    SDL_Surface* full = view->readPixels();
    if (!tracked || !full || tracked->w != full->w || tracked->h != full->h) {
        diff.pixels = -1;
    } else {
        for (int y = 0; y < full->h; ++y) {
            // Rows are pitch bytes apart, which may be more than the width times four, so each row
            // start is computed in bytes.
            const auto* a = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(tracked->pixels) + y * tracked->pitch);
            const auto* b = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(full->pixels) + y * full->pitch);
            for (int x = 0; x < full->w; ++x) {
                if (a[x] == b[x]) continue;
                // The first differing pixel starts the box. Rows run downwards, so minY is final
                // here and maxY is simply the current row: differences at (5, 2) and (3, 4) give x
                // 3..5, y 2..4.
                if (diff.pixels == 0) {
                    diff.firstX = diff.minX = diff.maxX = x;
                    diff.firstY = diff.minY = diff.maxY = y;
                    diff.trackedPixel = a[x];
                    diff.fullPixel = b[x];
                }
                diff.minX = std::min(diff.minX, x);
                diff.maxX = std::max(diff.maxX, x);
                diff.maxY = y;
                ++diff.pixels;
            }
        }
        if (diff.pixels != 0 && !saveAs.empty()) {
            IMG_SavePNG(tracked, (saveAs + "_tracked.png").c_str());
            IMG_SavePNG(full, (saveAs + "_full.png").c_str());
        }
    }
    // Either read may have failed alone, so each surface is freed on its own.
    if (tracked) SDL_FreeSurface(tracked);
    if (full) SDL_FreeSurface(full);
    return diff;
}

}  // namespace engine::testing
