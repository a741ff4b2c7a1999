#pragma once

namespace engine {
class Director;
}

// The director as every scene test runs it: nothing left from an earlier test, a fixed clock
// (each frame exactly one interval) and a headless 1280 x 720 view.
class HeadlessDirector {
  public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    // Purges what an earlier test left and opens a view named `name`.
    static engine::Director* open(const char* name);
    // Purges the scenes and their textures and drops the view, now rather than among the
    // process's static objects.
    static void close();
};
