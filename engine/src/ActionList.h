#pragma once

// Child-action lists shared by the composite actions (sequence, spawn): each holds one
// reference to every child.

#include <vector>

#include "engine/Action.h"

namespace engine::detail {

inline std::vector<Action*> retained(const std::vector<Action*>& in) {
    std::vector<Action*> out;
    for (Action* a : in) {
        if (!a) continue;
        a->retain();
        out.push_back(a);
    }
    return out;
}

inline void releaseAll(std::vector<Action*>& v) {
    for (Action* a : v)
        a->release();
    v.clear();
}

inline std::vector<Action*> clones(const std::vector<Action*>& in) {
    std::vector<Action*> out;
    for (Action* a : in)
        out.push_back(a->clone());
    return out;
}

}  // namespace engine::detail
