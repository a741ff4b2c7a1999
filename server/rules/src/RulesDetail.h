#pragma once

#include "rules/GameTypes.h"

// Small helpers the game's source files share; not part of the rules' interface.
namespace rules::detail {

inline bool isMagic(int id) {
    return id >= kMagicBase;
}

inline int opposite(int dir) {
    switch (dir) {
        case kNorth:
            return kSouth;
        case kSouth:
            return kNorth;
        case kWest:
            return kEast;
        case kEast:
            return kWest;
        default:
            return 0;
    }
}

inline Event make(int type, int sub) {
    Event e;
    e.event = type;
    e.subEvent = sub;
    return e;
}

}  // namespace rules::detail
