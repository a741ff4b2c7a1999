/*
 * create() returns a plain FadeTo towards 255, not a FadeIn.
 */
#pragma once

#include "engine/FadeTo.h"
#include "engine/Types.h"

namespace engine {

struct FadeIn {
    static FadeTo* create(float duration) { return FadeTo::create(duration, 255); }
};

}  // namespace engine
