#include "control/CModelLock.h"

namespace {
thread_local int t_depth = 0;
}

std::recursive_mutex& CModelLock::mutex() {
    // Never destroyed: the client's threads may still take it while statics are torn down.
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

CModelLock::CModelLock() {
    mutex().lock();
    ++t_depth;
}

CModelLock::~CModelLock() {
    --t_depth;
    mutex().unlock();
}

bool CModelLock::heldHere() {
    return t_depth > 0;
}
