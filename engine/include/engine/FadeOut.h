/*
 * Shorthand for a FadeTo towards 0; the struct holds no state.
 */
#pragma once

#include "engine/FadeTo.h"
#include "engine/Types.h"

namespace engine {

struct FadeOut {
    static FadeTo* create(float duration) { return FadeTo::create(duration, 0); }
};

}  // namespace engine
